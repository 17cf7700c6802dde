#!/bin/bash
# divider_move_stays.sh SIMMAC EXE verb|drag: a divider moved 2 s after it
# opened (by --place-divider, or by a person's Command-drag) stays exactly
# where it landed for the next 40 s, through the launch's placement checks
# and rebuilds, and is where the next launch puts it; the same holds for a
# move made during that second launch.
simmac=$1; exe=$2; how=$3
. "$(dirname "$0")/lib.sh"
divider_fixture "$simmac" noclock || exit 1
app=
trap 'end_check_app || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" show; cat "$TMPDIR/app.log"; exit 1; }
divider() { "$simmac" show | awk '$5 == "orvelline.hide.separator" || $6 == "orvelline.hide.separator" { print $1, $2; exit }'; }
is_open() { [ "$(divider | awk '{print $2}')" = "8.0" ]; }
x_now() { divider | awk '{print $1}'; }
still_kept() {
  now=$(x_now)
  [ "$now" = "$kept" ] || fail "the divider moved by itself from $kept to $now"
}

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
  # The move comes while the launch is still settling, as a person's may:
  # as soon as the own items are all on the bar and it holds still. The
  # launch's place is judged then too, once its items are all made.
  _last_layout=
  WAIT_POLL=1 wait_for 240 bar_still "$simmac" || fail "the own items never all reached the bar and held still"
  before=$(x_now)
  [ -z "$kept" ] || [ "$before" = "$kept" ] || fail "the launch put the divider at $before, not where it was moved ($kept)"
  move "$1"
  kept=$(x_now)
  [ "$kept" != "$before" ] || fail "the move to $1 left the divider at $before"
  awk -v x="$kept" 'BEGIN { exit !(x + 8 <= 664 || x >= 848) }' || fail "the fixture moved the divider into the notch ($kept)"
  each_second 40 still_kept
  end_process "$app" "the app" || fail "the app did not end"; app=
}

kept=
if [ "$how" = verb ]; then launch_and_move 1000; launch_and_move 1040
else launch_and_move 900; launch_and_move 1000; fi
echo PASS
