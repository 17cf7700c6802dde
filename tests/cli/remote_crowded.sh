#!/bin/sh
# Collapse and expand on the simulated Mac's default bar with the app's own
# items on, as a new person has it: the bar is so crowded that the open
# divider can sit off screen, and the expand must still land when the divider
# is narrow again, and say where it is.
exe=$1
fail() { echo "FAIL: $*"; [ -n "${app:-}" ] && end_process "$app" "the app"; exit 1; }
. "$(dirname "$0")/lib.sh"
clock_up() { "$exe" --remote census 2>/dev/null | grep -q '^  ours .*  bar  [0-9]*:[0-9][0-9]'; }

"$exe" 2>"$TMPDIR/app.log" &
app=$!
wait_for 240 test -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" || fail "the app never claimed its socket"
wait_for 240 clock_up || fail "the clock never reached the bar"

remote_expect 0 "-> on. The divider is extended off-screen" collapse
remote_expect 0 "Collapse on -> off. The divider is " expand
case $out in
  *"narrow, pushed off-screen by a crowded bar"*|*"on the bar at x"*) ;;
  *) fail "the expand said: $out" ;;
esac
# Whatever the answer says matches the bar: the logo left of the screen's
# edge means the divider left of it is off screen too.
if "$exe" --remote census 2>/dev/null | grep -q '^  ours  x -[0-9]* w [0-9]* y [0-9]*  [a-z]*  Orvelline, curtain'; then
  printf '%s\n' "$out" | grep -qF "pushed off-screen by a crowded bar" || fail "the logo is off screen, yet: $out"
fi

end_process $app "the app" || exit 1
[ "$ended_status" = 0 ] || fail "the app ended with $ended_status"
echo PASS
