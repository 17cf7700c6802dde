#!/bin/bash
# app_term_in_menu.sh SIMMAC EXE: a SIGTERM that arrives while the logo menu
# is open (the main thread in the menu's tracking loop) ends the app as a
# quiet one does: the menu closes, exit 0, its launch counted on disk.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
"$simmac" show >/dev/null || exit 1
# The fixture's bar has no room for the battery and the weather beside every item: the logo would start off screen.
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$exe" >"$TMPDIR/app.log" 2>&1 &
app=$!
trap 'end_process $app "the app" KILL' EXIT
fail() { echo "FAIL: $1"; "$simmac" menu; cat "$TMPDIR/app.log"; exit 1; }
up() { [ -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" ] && sigterm_held $app &&
  "$simmac" show | grep -q ' orvelline.logo '; }
wait_for 240 up || fail "the app never finished starting"
"$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || fail "no right click on the logo"
menu_open() { "$simmac" menu | grep -q "Quit Orvelline"; }
wait_for 120 menu_open || fail "the logo menu never opened"

end_process $app "the app with its menu open" || fail "the app kept running with its menu open"
code=$ended_status
trap - EXIT
[ "$code" = 0 ] || fail "the app ended with $code"
"$simmac" menu | grep -q "No menu is open" || fail "the menu stayed on the screen"
grep -q '"app.launch"' "$HOME/Library/Application Support/Orvelline/usage-stats.json" 2>/dev/null ||
  fail "statistics not flushed"
echo PASS
