#!/bin/sh
# "--remote" between two processes: with no app running the not-running line
# and 2 at once; usage errors 2; with the app up, the combined switch and a
# Bluetooth device nobody paired get answers, place-divider and reseat get
# answers, and collapse and expand land, and the census is answered.
exe=$1 simmac=$2
fail() { echo "FAIL: $*"; [ -n "${app:-}" ] && end_process "$app" "the app"; exit 1; }
. "$(dirname "$0")/lib.sh"

remote_expect 2 "Orvelline is not running, so there is no app to act. Open Orvelline and try again." collapse
remote_expect 2 "usage: --remote row open|close" row shut
remote_expect 2 "unknown remote verb 'nope'; known: place-divider" nope

# The fixture's bar has no room for the clock, the battery and the weather beside every item with the curtain open.
"$simmac" defaults write com.zentrova.orvelline clockEnabled bool false || fail "the clock stayed on"
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || fail "the battery item stayed on"
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || fail "the weather stayed on"
"$exe" 2>"$TMPDIR/app.log" &
app=$!
wait_for 240 test -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" || fail "the app never claimed its socket"
# A plain command-line run alive at the same time is not taken for the app.
remote_expect 2 "usage: --remote combined on|off" combined maybe

remote_expect 0 "Combined off -> off. Orvelline items on the bar: " combined off
remote_expect 1 "no paired device named 'Living Room'; paired here: " bluetooth-device connect Living Room
# The logo is on the bar; the toggle takes no room and the closed divider is
# off screen on purpose, so the reseat lands.
remote_expect 0 "Reseat ran: all 1 Orvelline items are on the visible bar." reseat
remote_expect 1 "No arrangement imported yet, so there is nothing to aim for." place-divider
# The curtain answers only once the divider was read back where it was asked.
remote_expect 0 "Collapse on -> off. The divider is on the bar at x" expand
# The census is read by the running app, its own items included.
remote_expect 0 "divider measured: yes · divider x " census
remote_expect 0 "  ours  x " census
# The curtain may have closed by itself meanwhile (15 s after the pointer left
# the bar, which a loaded machine reaches), so only the landing is asked.
remote_expect 0 " -> on. The divider is extended off-screen" collapse

end_process $app "the app" || exit 1
[ "$ended_status" = 0 ] || fail "the app ended with $ended_status"
grep -q "remote verbs armed" "$TMPDIR/app.log" || fail "the app did not arm its verbs"
echo PASS
