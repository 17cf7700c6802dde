#!/bin/bash
# divider_move_stays.sh SIMMAC EXE verb|drag: a divider moved 2 s after it
# opened (by --place-divider, or by a person's Command-drag) stays exactly
# where it landed for the next 40 s, through the launch's placement checks
# and rebuilds, and is where the next launch puts it; the same holds for a
# move made during that second launch.
simmac=$1; exe=$2; how=$3
prefs="$HOME/Library/Preferences"
mkdir -p "$prefs"
# The own clock is off: its text widens as the hour turns (9:59 to 10:00)
# and moves every item left of it, the divider too.
cat > "$prefs/com.zentrova.orvelline.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>logoOwnsCollapse</key><false/>
<key>hideCollapsed</key><false/>
<key>launchStageClosed</key><false/>
<key>curtainAutoClose</key><false/>
<key>batteryEnabled</key><false/>
<key>weatherEnabled</key><false/>
<key>clockEnabled</key><false/>
<key>NSStatusItem Preferred Position orvelline.hide.separator</key><real>943</real>
<key>NSStatusItem Preferred Position orvelline.hide.toggle</key><real>915</real>
</dict></plist>
PLIST
"$simmac" show >/dev/null || exit 1
# The front app's menus take their room, as on a Mac (set here whatever the
# simulated Mac's default is).
"$simmac" knob menusTakeRoom on >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
app=
trap 'end_process "$app" "the app" || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" show; cat "$TMPDIR/app.log"; exit 1; }
divider() { "$simmac" show | awk '$5 == "orvelline.hide.separator" || $6 == "orvelline.hide.separator" { print $1, $2; exit }'; }
is_open() { [ "$(divider | awk '{print $2}')" = "8.0" ]; }
x_now() { divider | awk '{print $1}'; }

# move TARGET: the move this run makes, by the verb or by a person.
move() {
  if [ "$how" = verb ]; then
    "$exe" --place-divider "$1" || fail "the drag to $1 did not land"
  else
    "$simmac" move com.zentrova.orvelline orvelline.hide.separator "$1" || fail "the drag to $1 did not land"
  fi
}

# launch_and_move TARGET: a launch, the move 2 s after the divider opened,
# then a reading every second for 40 s, each the moved place.
launch_and_move() {
  "$exe" >>"$TMPDIR/app.log" 2>&1 &
  app=$!
  wait_for 240 is_open || fail "the open divider never reached the shared bar"
  [ -z "$kept" ] || [ "$(x_now)" = "$kept" ] || fail "the launch put the divider at $(x_now), not where it was moved ($kept)"
  sleep 2 # the move comes while the launch is still settling, as a person's may
  before=$(x_now)
  move "$1"
  kept=$(x_now)
  [ "$kept" != "$before" ] || fail "the move to $1 left the divider at $before"
  awk -v x="$kept" 'BEGIN { exit !(x + 8 <= 664 || x >= 848) }' || fail "the fixture moved the divider into the notch ($kept)"
  for _ in $(seq 40); do
    sleep 1
    now=$(x_now)
    [ "$now" = "$kept" ] || fail "the divider moved by itself from $kept to $now"
  done
  end_process "$app" "the app" || fail "the app did not end"; app=
}

kept=
if [ "$how" = verb ]; then launch_and_move 1000; launch_and_move 1040
else launch_and_move 900; launch_and_move 1000; fi
echo PASS
