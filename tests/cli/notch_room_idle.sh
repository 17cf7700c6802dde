#!/bin/bash
# notch_room_idle.sh SIMMAC EXE: a desk with Metrics, Bluetooth and Wi-Fi on
# and another app's wide readout kept shown through the board; then the
# laptop alone, where readouts step behind the curtain to give the logo room
# beside the notch. Once the layout's order pass has had its say about them,
# the Mac goes idle past every idle gate; for the minute and a half that
# follows, every reading shows the logo's visible part wholly outside the
# notch and on screen, the curtain is not touched, and Settings still tells
# truly which readouts stand behind the curtain.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
"$simmac" show >/dev/null || exit 1
for key in metricsEnabled bluetoothEnabled wifiEnabled; do
  "$simmac" defaults write com.zentrova.orvelline $key bool true || exit 1
done
"$simmac" preset desk >/dev/null || exit 1
own_item_run "$simmac" "$exe" orvelline.logo
events="$HOME/Library/Application Support/Orvelline/events.log"
wait_for 240 on_bar || fail "the app did not start"
launch_settled

before=$(curtain)
[ -n "$before" ] || fail "no divider on the bar"

# On the board: the other app's "CPU 12% MEM 61%" tile, "Keep shown".
wait_for 60 open_board || fail "the board did not open"
keep_shown_on_board "CPU 12% MEM 61%"
curtain_back() { [ "$(curtain)" = "$before" ]; }
wait_for 60 curtain_back || fail "the curtain stayed $(curtain) after the move"

lines_before=$(wc -l <"$events")
since() { tail -n +"$((lines_before + 1))" "$events"; }
"$simmac" display disconnect 2 >/dev/null || fail "the monitor could not be disconnected"
gap=$("$simmac" show | sed -n 's/.*notch dead zone x \([0-9.]*\) to \([0-9.]*\).*/\1 \2/p' | head -1)
[ -n "$gap" ] || fail "the laptop shows no notch"
read -r gap_min gap_max <<<"$gap"
width=$("$simmac" show | sed -n 's/^Menu bar of display 1: x 0 to \([0-9.]*\).*/\1/p' | head -1)
[ -n "$width" ] || fail "no bar width for the laptop"
logo_clear() {
  "$simmac" show | awk -v lo="$gap_min" -v hi="$gap_max" -v w="$width" '
    $0 ~ / orvelline.logo / { x = $1; r = $1 + $2; seen = 1 }
    END { exit !(seen && x >= hi && r <= w) }'
}
gave_way() { since | grep -q '  notch\.gaveWay  '; }
wait_for 90 gave_way || fail "the app made no room beside the notch: $(since | tail -25)"
wait_for 30 logo_clear || fail "the logo did not come clear of the notch once room was made"

# The order pass's word on the readouts that stand aside (it comes a minute
# or two after the change, at its own cool-down).
order_said() { since | grep -qE '  layout\.order  .*(stands aside|left this Mac.s Main Stage)'; }
wait_for 300 order_said || fail "the layout's order pass said nothing about the readouts: $(since | tail -25)"
named=$(since | sed -n 's/.*  notch\.gaveWay  moved behind the curtain so the logo fits right of the notch: //p' | tail -1)
[ -n "$named" ] || fail "the give-way names nothing"

"$simmac" idle 400 >/dev/null || fail "the Mac could not go idle"
lines_idle=$(wc -l <"$events")
after_idle() { tail -n +"$((lines_idle + 1))" "$events"; }
at=$(date +%s)
watch() {
  logo_clear || fail "the logo met the notch ($gap_min..$gap_max) or left the screen $(( $(date +%s) - at )) s into the idle watch: $(since | tail -25)"
  [ "$(curtain)" = "$before" ] || [ -z "$(curtain)" ] || fail "the curtain went from $before to $(curtain) by itself: $(since | tail -25)"
  ! after_idle | grep -q '  stage\.' || fail "the curtain was moved: $(after_idle | grep '  stage\.\|layout\.order')"
}
each_second 90 watch || exit 1

# Settings still names truly what stands behind the curtain.
divider_x=$("$simmac" show | awk '/ orvelline.hide.separator / { print $1; exit }')
for readout in Clock Weather Battery Metrics Bluetooth Wi-Fi; do
  case ", $named, " in *", $readout, "*) ;; *) continue ;; esac
  id=orvelline.$(echo "$readout" | tr 'A-Z' 'a-z' | tr -d -)
  behind=$("$simmac" show | awk -v id="$id" -v d="$divider_x" '$0 ~ " " id " " { print ($1 < d ? "yes" : "no"); exit }')
  [ "$behind" = yes ] || fail "$readout is named as behind the curtain but is not ($behind): $(since | grep 'layout\.order\|notch\.')"
done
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
note="$(printf '%s' "$named" | sed 's/\(.*\), /\1 and /') moved behind the curtain so that Orvelline's button fits beside the camera housing"
note_shown() { on_icons_pane && "$simmac" controls | grep -qF "$note"; }
wait_for 60 note_shown || { "$simmac" controls; fail "Settings no longer says what made room: $note"; }
echo PASS
