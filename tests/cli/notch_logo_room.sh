#!/bin/bash
# notch_logo_room.sh SIMMAC EXE: a desk with Metrics, Bluetooth and Wi-Fi on
# and another app's wide readout kept shown through the board; then the
# laptop alone. As soon as the new setup has settled the logo has room right
# of the notch, and for a minute from then every reading shows its visible
# part wholly outside the notch and on screen, while the curtain stays as it
# was left (nobody asks it to change). Settings > Menu Bar Items names what
# made room, truly; with the monitor back that note is gone and the readouts
# stand beside the logo again. On the laptop alone once more, room is made
# again; the app quits then, their seats going back to the person's, and the
# next launch makes room once more; when the app whose readout crowded the
# bar quits they come back on the laptop. At this first launch the logo counts as hidden exactly the
# board's Row 1 tiles.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
# The metrics item shows processor and memory: it keeps the room of its
# widest readings, and with the download rate's too the readouts would not
# all fit beside the notch again once the other app quits.
prefs="$HOME/Library/Preferences"
mkdir -p "$prefs" || exit 1
cat > "$prefs/com.zentrova.orvelline.plist" <<'PLIST' || exit 1
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>metricsDesign</key><array><string>cpu</string><string>memory</string></array>
</dict></plist>
PLIST
"$simmac" show >/dev/null || exit 1
for key in metricsEnabled bluetoothEnabled wifiEnabled; do
  "$simmac" defaults write com.zentrova.orvelline $key bool true || exit 1
done
"$simmac" preset desk >/dev/null || exit 1
own_item_run "$simmac" "$exe" orvelline.logo
events="$HOME/Library/Application Support/Orvelline/events.log"
wait_for 240 on_bar || fail "the app did not start"
launch_settled

# The curtain as a person left it: the divider 8 wide open, wider closed.
before=$(curtain)
[ -n "$before" ] || fail "no divider on the bar"

# On the board: the other app's "CPU 12% MEM 61%" tile, "Keep shown".
wait_for 60 open_board || fail "the board did not open"
# A first launch: the logo's count of hidden icons is the board's Row 1.
row1_tiles() {
  "$simmac" controls "$(board | awk '{print $1}')" | awk '
    /"ROW 1/ { on = 1; next }
    on && /^ *text/ { on = 0 }
    on && /^ *button/ && !/"Settings…"|"Show as many as fit"/ { n++ }
    END { print n + 0 }'
}
logo_count() { "$simmac" show | sed -n 's/.* orvelline\.logo .*tooltip "Click to show \([0-9]*\) hidden item.*/\1/p' | head -n 1; }
count_matches() { [ -n "$(logo_count)" ] && [ "$(logo_count)" = "$(row1_tiles)" ]; }
wait_for 30 count_matches ||
  fail "the logo says $(logo_count) hidden while the board's Row 1 holds $(row1_tiles) tiles"
keep_shown_on_board "CPU 12% MEM 61%"

# The row move opened the curtain for its drag; it is closed again as the
# person had it before the press.
curtain_back() { [ "$(curtain)" = "$before" ]; }
wait_for 60 curtain_back || fail "the curtain stayed $(curtain) after the move"
lines_before=$(wc -l <"$events")

"$simmac" preset desk >/dev/null || fail "the desk preset was refused"
"$simmac" display disconnect 2 >/dev/null || fail "the monitor could not be disconnected"
changed=$(date +%s)
gap=$("$simmac" show | sed -n 's/.*notch dead zone x \([0-9.]*\) to \([0-9.]*\).*/\1 \2/p' | head -1)
[ -n "$gap" ] || fail "the laptop shows no notch"
read -r gap_min gap_max <<<"$gap"
width=$("$simmac" show | sed -n 's/^Menu bar of display 1: x 0 to \([0-9.]*\).*/\1/p' | head -1)
[ -n "$width" ] || fail "no bar width for the laptop"

since() { tail -n +"$((lines_before + 1))" "$events"; }
logo_clear() {
  "$simmac" show | awk -v lo="$gap_min" -v hi="$gap_max" -v w="$width" '
    $0 ~ / orvelline.logo / { x = $1; r = $1 + $2; seen = 1 }
    END { exit !(seen && x >= hi && r <= w) }'
}
curtain_kept() {
  local now; now=$(curtain)
  # No divider in a reading: the own items being made anew, not a change.
  [ -z "$now" ] || [ "$now" = "$before" ] ||
    fail "the curtain went from $before to $now by itself $(( $(date +%s) - changed )) s after the display change: $(sleep 1; since | tail -40)"
}
# Until the app says it made room (once the new setup settled), the logo
# may still sit where the old setup's layout left it; the curtain must not
# move even then.
gave_way() { curtain_kept; since | grep -q '  notch\.gaveWay  '; }
wait_for 60 gave_way || fail "the app made no room beside the notch: $(since | tail -25)"
# It made room when the setup settled, not at a later placement check.
since | awk '/  placement\./ { check = NR } /  notch\.gaveWay  / { gave = NR; exit } END { exit !(gave && !check) }' ||
  fail "the room was made only after a placement check: $(since | grep 'placement\.\|notch\.')"
logo_shown() { curtain_kept; logo_clear; }
wait_for 10 logo_shown || fail "the logo did not come clear of the notch ($gap_min..$gap_max) once room was made"
gave=$(date +%s)
watch() {
  curtain_kept
  logo_clear || fail "the logo met the notch ($gap_min..$gap_max) or left the screen $(( $(date +%s) - gave )) s after room was made: $(since | tail -25)"
}
each_second $(( gave + 60 - $(date +%s) )) watch
each_second $(( changed + 60 - $(date +%s) )) curtain_kept
if since | grep -q 'collapse\.ateLogo\|placement\.parked\|notch repair MISSED'; then
  fail "a rescue ran: $(since | grep 'collapse\|parked\|notch')"
fi

# What made room, as the app named it: each readout named is behind the
# curtain (left of the divider), and the note in Settings says so.
named=$(since | sed -n 's/.*  notch\.gaveWay  moved behind the curtain so the logo fits right of the notch: //p' | tail -1)
[ -n "$named" ] || fail "the event names nothing"
divider_x=$("$simmac" show | awk '/ orvelline.hide.separator / { print $1; exit }')
ids=
for readout in Clock Weather Battery Metrics Bluetooth Wi-Fi; do
  case ", $named, " in *", $readout, "*) ;; *) continue ;; esac
  id=orvelline.$(echo "$readout" | tr 'A-Z' 'a-z' | tr -d -)
  ids="$ids $id"
  behind=$("$simmac" show | awk -v id="$id" -v d="$divider_x" '$0 ~ " " id " " { print ($1 < d ? "yes" : "no"); exit }')
  [ "$behind" = yes ] || fail "$readout is named as behind the curtain but is not ($behind)"
done
[ -n "$ids" ] || fail "no readout of the app's among those named: $named"
# Back where they stood: each of them right of the logo, and wholly on the
# bar when a bar width is given.
readouts_back() {
  "$simmac" show | awk -v ids="$ids" -v w="${1:-}" '
    $0 ~ / orvelline.logo / { logo = $1 }
    { for (i = 3; i <= NF; i++) if ($i ~ /^orvelline\./) { x[$i] = $1; r[$i] = $1 + $2; break } }
    END {
      if (logo == "") exit 1
      n = split(ids, want, " ")
      for (k = 1; k <= n; k++)
        if (!(want[k] in x) || x[want[k]] + 0 <= logo + 0 || (w != "" && r[want[k]] + 0 > w + 0)) exit 1
    }'
}

settings_open() { "$simmac" windows | grep -q 'Orvelline Settings'; }
open_settings() {
  settings_open && return 0
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
  wait_for 10 settings_open
}
on_icons_pane() {
  open_settings || return 1
  "$simmac" press "Menu Bar Items" --role row >/dev/null 2>&1
  "$simmac" controls | grep -q 'Main Stage\|Hidden'
}
# In the sentence the list ends "A and B".
note="$(printf '%s' "$named" | sed 's/\(.*\), /\1 and /') moved behind the curtain so that Orvelline's button fits beside the camera housing"
note_shown() { on_icons_pane && "$simmac" controls | grep -qF "$note"; }
wait_for 60 note_shown || { "$simmac" controls; fail "Settings does not say what made room: $note"; }
"$simmac" screen "$TMPDIR/notch-settings.png" >/dev/null || fail "no screen picture"

# The monitor returns: the readouts with it, the note gone.
"$simmac" preset desk >/dev/null || fail "the monitor could not come back"
wait_for 60 readouts_back || fail "the readouts that made room ($ids) did not come back with the monitor"
note_gone() { on_icons_pane && ! "$simmac" controls | grep -q 'moved behind the curtain\|camera housing'; }
wait_for 60 note_gone || { "$simmac" controls; fail "the Settings note stayed after the monitor came back"; }

# The laptop alone a second time: room is made again. Then the app whose
# readout crowded the bar quits, and with the room back the readouts return
# beside the logo on the laptop itself, the curtain left shut, the note gone.
seat() { "$simmac" defaults read com.zentrova.orvelline "NSStatusItem Preferred Position $1" 2>/dev/null; }
seats() { for id in $ids; do printf '%s=%s ' "$id" "$(seat "$id")"; done; }
seats_before=$(seats)
lines_before=$(wc -l <"$events")
"$simmac" display disconnect 2 >/dev/null || fail "the monitor could not be disconnected again"
changed=$(date +%s)
wait_for 60 gave_way || fail "the app made no room beside the notch the second time: $(since | tail -25)"
wait_for 10 logo_shown || fail "the logo did not come clear of the notch the second time"
# The app quits while they stand aside: their seats go back to the person's,
# and the next launch on the laptop makes room again, knowing what it moved.
[ "$(seats)" != "$seats_before" ] || fail "standing aside changed no seat: $seats_before"
end_process "$app" "the app" || exit 1
[ "$(seats)" = "$seats_before" ] ||
  fail "after the quit the seats are $(seats), not the person's $seats_before: $(since | grep 'notch\.')"
lines_before=$(wc -l <"$events")
own_item_run "$simmac" "$exe" orvelline.logo
wait_for 240 on_bar || fail "the app did not start again"
made_room() { since | grep -q '  notch\.gaveWay  '; }
wait_for 90 made_room || fail "the app made no room beside the notch after the relaunch: $(since | tail -25)"
wait_for 30 logo_shown || fail "the logo did not come clear of the notch after the relaunch"
"$simmac" quit app.zentrova.quenlow >/dev/null || fail "the other app could not quit"
wait_for 60 readouts_back "$width" ||
  fail "the readouts that made room ($ids) stayed behind the curtain with room for them beside the notch: $(since | tail -25)"
returned() { curtain_kept; logo_clear && readouts_back "$width"; }
each_second 20 returned || fail "the logo or the readouts moved again after the readouts came back: $(since | tail -25)"
wait_for 60 note_gone || { "$simmac" controls; fail "the Settings note stayed after the readouts came back"; }
echo PASS
