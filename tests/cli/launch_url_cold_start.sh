#!/bin/bash
# launch_url_cold_start.sh SIMMAC EXE: with the app installed in
# ~/Applications and not running, an orvelline:// address starts the
# installed copy, and the address reaches it through its own socket once it
# is up; the opened-address log shows that with the code hidden.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $1"; "$simmac" opened; exit 1; }
"$simmac" show >/dev/null || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
build=$(cd "$(dirname "$exe")/../.." && pwd -P)
mkdir -p "$HOME/Applications" && cp -a "$build" "$HOME/Applications/Orvelline.app" || fail "could not install the copy"
installed="$(cd "$HOME/Applications/Orvelline.app" && pwd -P)/Contents/MacOS/$(basename "$exe")"
# The copy Launch Services started, found by its own path under this test's HOME.
started() { pgrep -f -x "$installed" | head -n 1; }
trap 'p=$(started); [ -z "$p" ] || end_process "$p" "the installed copy" || exit 1' EXIT
[ -z "$(started)" ] || fail "the installed copy runs before the address"

"$simmac" open "orvelline://auth?state=COLD&code=secret-code" || fail "the address was refused"
[ -n "$(started)" ] || fail "the installed copy was not started"
[ -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" ] || fail "the app's socket is not up"
"$simmac" opened | tail -n 1 | grep -q ' open orvelline://auth?state=COLD&code=…$' || fail "the address did not reach the app"
grep -rq 'secret-code' "$ORV_SIMMAC/log" && fail "the code is in a log"

# Running now: the next address goes straight to it, no second copy.
"$simmac" open "orvelline://auth?state=WARM&code=x" || fail "the running app did not take the address"
[ "$(pgrep -f -x "$installed" | wc -l)" = 1 ] || fail "a second copy started"
echo PASS
