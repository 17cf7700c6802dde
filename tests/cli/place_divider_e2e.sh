#!/bin/bash
# place_divider_e2e.sh SIMMAC EXE: with the app running and its curtain open,
# --place-divider drags the divider to the asked x, reads it back there and
# ends 0 and it stays there; an x macOS cannot give it (over the clock) ends 1
# and says where it went instead. The fixture's bar has no room for the weather beside the
# clock and every item with the curtain open.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
divider_fixture "$simmac" || exit 1
"$exe" >"$TMPDIR/app.log" 2>&1 &
app=$!
trap 'end_check_app || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" show; cat "$TMPDIR/app.log"; exit 1; }
divider() { "$simmac" show | grep ' orvelline.hide.separator '; }
is_open() { [ "$(divider | awk '{print $2}')" = "8.0" ]; }

wait_for 240 is_open || fail "the open divider never reached the shared bar"
# Dragged once the own items are all on the bar and hold still: the clock
# made after the divider would move it under the pointer mid-drag.
WAIT_POLL=1 wait_for 240 bar_still "$simmac" || fail "the own items never all reached the bar and held still"
out=$("$exe" --place-divider 1000); code=$?
echo "$out"
[ "$code" = 0 ] || fail "the drag to 1000 ended $code"
# The app may still be settling its own items (seat repairs, the divider
# welded to its marker) when the drag starts, so the from-x is whatever the
# bar showed at that moment, not the first reading above.
echo "$out" | grep -Eq "^The divider moved from x -?[0-9]+ to x " || fail "no moved sentence"
after=$(divider | awk '{print $1}')
awk -v a="$after" 'BEGIN { exit !(a >= 940 && a <= 1060) }' || fail "the divider is at $after, not near 1000"
# Watched past the launch's placement checks and rebuilds (10 to 25 s after
# it), which is when a move the app did not take in would be undone.
stays() {
  now=$(divider | awk '{print $1}')
  [ "$now" = "$after" ] || fail "the divider went back from $after to $now by itself"
}
each_second 30 stays

out=$("$exe" --place-divider 1450); code=$?
echo "$out"
[ "$code" = 1 ] || fail "the drag over the clock ended $code"
echo "$out" | grep -q ", which is not the 1450 that was asked for\.$" || fail "no moved-elsewhere sentence"
echo PASS
