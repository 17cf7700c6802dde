#!/bin/sh
# permission_running.sh SIMMAC EXE: with the app running and its items
# hidden, `--permission-check` reads a granted Screen Recording as on; a
# grant the running app cannot see (Accessibility granted --unseen) restarts
# it, as the system opened it, and the restarted copy comes back to the bar.
set -u
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
bundle=$(dirname "$(dirname "$(dirname "$exe")")")
log=$ORV_SIMMAC/log/system.log
own_pid() { own_app_pid "$simmac"; }
running() { [ -n "$(own_pid)" ] && "$simmac" show | grep -q " orvelline.logo "; }
trap 'end_own_app "$simmac" || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" apps; "$simmac" show; grep QVPermissionWizard "$log" 2>/dev/null | tail -20; exit 1; }

"$simmac" revoke Accessibility com.zentrova.orvelline >/dev/null || fail "revoke"
"$simmac" grant Location com.zentrova.orvelline >/dev/null || fail "grant Location"
"$simmac" grant ScreenCapture com.zentrova.orvelline >/dev/null || fail "grant Screen Recording"
"$simmac" open -g "$bundle" || fail "open refused the app"
wait_for 240 running || fail "the app did not come to the bar"
# Hidden: the divider stretched to its closed length (the app may start so).
hidden() { "$simmac" show | grep ' orvelline.hide.separator ' | grep -q ' 10000\.0 '; }
hide() { hidden || { "$exe" --remote collapse >/dev/null 2>&1; hidden; }; }
wait_for 60 hide || fail "the items could not be hidden"

got=$(setsid -w "$exe" --permission-check </dev/null 2>/dev/null) || fail "--permission-check failed: $got"
printf '%s\n' "$got" | grep -qF '"screen":true' || fail "with the app running and its items hidden: $got"

first=$(own_pid)
"$simmac" grant Accessibility com.zentrova.orvelline --unseen >/dev/null || fail "grant --unseen"
restarted() { p=$(own_pid); [ -n "$p" ] && [ "$p" != "$first" ]; }
# The 3 s recheck asks a fresh copy at most every 30 s; the limit only ends
# a run that would never get there.
wait_for 240 restarted || fail "the app was not restarted for the grant it could not see"
grep -q 'QVPermissionWizard: wizard: quiet restart 1 of ' "$log" || fail "no quiet restart was recorded"
wait_for 240 running || fail "the restarted app did not come to the bar"
echo PASS
