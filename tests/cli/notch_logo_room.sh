#!/bin/bash
# notch_logo_room.sh SIMMAC EXE: the laptop alone after a desk, with more
# kept shown right of the logo than fits beside the notch: the app's own
# readouts step behind the curtain, and for 60 s the logo's visible part lies
# wholly right of the notch and on screen while the curtain stays as it was
# left; the person is told which readouts went. With the monitor back the
# readouts return and the Settings note is gone.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
for key in metricsEnabled bluetoothEnabled wifiEnabled; do
  "$simmac" defaults write com.zentrova.orvelline $key bool true || exit 1
done
"$simmac" preset desk >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.logo
wait_for 240 on_bar || fail "the app did not start"
launch_settled

# The other app's wide readout kept shown, right of the logo: a person opens
# the curtain, Command-drags it there and closes the curtain again.
"$exe" --remote expand >/dev/null || fail "the curtain did not open"
# Beside it a few more kept shown, so that the right of the notch cannot hold
# the logo with the readouts too, on any spacing.
for who in app.zentrova.quenlow $(for n in Dropbox NordVPN Brevanto Claude; do
    "$simmac" apps | awk -v n="$n" '$4 == n { print $3; exit }'; done); do
  moved() { "$simmac" move "$who" Item-0 1500 >/dev/null; }
  wait_for 20 moved || fail "$who's item could not be moved"
done
"$exe" --remote collapse >/dev/null || fail "the curtain did not close"
kept() { "$simmac" show | awk '$5 == "Quenlow" && /MEM/ { on = $1 > 0 } END { exit !on }'; }
wait_for 30 kept || fail "the metrics app's item is not kept shown"

# Curtain: the divider's width (8 open, wider when closed).
curtain() { "$simmac" show | awk '$0 ~ / orvelline.hide.separator / { print ($2 == "8.0" ? "open" : "closed") }'; }
before=$(curtain)
[ -n "$before" ] || fail "no divider on the bar"

restore_opens() { "$exe" --events 2>/dev/null | grep -c 'stage.opened by layout restore'; }
opens_before=$(restore_opens)
"$simmac" display disconnect 2 >/dev/null || fail "the monitor could not be disconnected"
gap=$("$simmac" show | sed -n 's/.*notch dead zone x \([0-9.]*\) to \([0-9.]*\).*/\1 \2/p' | head -1)
[ -n "$gap" ] || fail "the laptop shows no notch"
read -r gap_min gap_max <<<"$gap"
width=$("$simmac" show | sed -n 's/^Menu bar of display 1: x 0 to \([0-9.]*\).*/\1/p' | head -1)

# Give the app its settled-setup check (6 s) and its repair's rebuild.
logo_clear() {
  "$simmac" show | awk -v lo="$gap_min" -v hi="$gap_max" -v w="$width" '
    $0 ~ / orvelline.logo / { x = $1; r = $1 + $2; seen = 1 }
    END { exit !(seen && x >= hi && r <= w) }'
}
wait_for 60 logo_clear || fail "the logo did not get room right of the notch"
# The display change's layout restore may open the curtain once to move what
# the new setup seats, and closes it after: that is asked for by the setup.
# Any other change, a second one, or a curtain left changed is a loop.
changes=0; last=$before
start=$(date +%s)
while [ $(( $(date +%s) - start )) -lt 60 ]; do
  logo_clear || fail "the logo met the notch ($gap_min..$gap_max) or left the screen $(( $(date +%s) - start )) s on: $("$exe" --events | tail -25)"
  state=$(curtain)
  # No divider in a reading: the own items being made anew, not a change.
  if [ -n "$state" ] && [ "$state" != "$last" ]; then
    changes=$((changes + 1)); last=$state
  fi
  sleep 1
done
[ "$last" = "$before" ] || fail "the curtain went from $before to $last by itself: $("$exe" --events | tail -25)"
if [ "$changes" -gt 0 ]; then
  [ "$changes" -le 2 ] && [ $(( $(restore_opens) - opens_before )) -eq 1 ] ||
    fail "the curtain changed $changes times by itself: $("$exe" --events | grep 'stage\.\|collapse\|autoClose' | tail -20)"
fi

"$exe" --events 2>/dev/null | grep -q 'notch.gaveWay' || fail "no event says which readouts made room"
if "$exe" --events 2>/dev/null | grep -q 'collapse.ateLogo\|cluster.parked\|notch repair MISSED'; then
  fail "a rescue ran: $("$exe" --events | grep 'collapse\|parked\|notch')"
fi

# The note in Settings > Menu Bar Items names them.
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
  "$simmac" controls | grep -q 'camera housing\|Arrangement\|Hidden'
}
note_shown() { on_icons_pane && "$simmac" controls | grep -q 'moved behind the curtain so that Orvelline'; }
wait_for 30 note_shown || { "$simmac" controls; fail "Settings does not say which readouts made room"; }

# The monitor returns: the readouts with it, the note gone.
"$simmac" preset desk >/dev/null || fail "the monitor could not come back"
back() {
  "$simmac" show | awk '$0 ~ / orvelline.metrics / { on = $1 > 0 } END { exit !on }'
}
wait_for 60 back || fail "the metrics readout did not come back with the monitor"
note_gone() { on_icons_pane && ! "$simmac" controls | grep -q 'moved behind the curtain\|could not place its icons'; }
wait_for 60 note_gone || { "$simmac" controls; fail "the Settings note stayed after the monitor came back"; }
echo PASS
