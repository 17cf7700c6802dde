#!/bin/sh
# permission_running.sh SIMMAC EXE: with the app running and its items
# hidden, `--permission-check` reads a granted Screen Recording as on; a
# grant the running app cannot see (Accessibility granted --unseen) restarts
# it, as the system opened it.
set -u
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
bundle=$(dirname "$(dirname "$(dirname "$exe")")")
own_pid() { "$simmac" apps | awk '$3 == "com.zentrova.orvelline" { print $1; exit }'; }
running() { [ -n "$(own_pid)" ] && "$simmac" show | grep -q " orvelline.logo "; }
stop() { p=$(own_pid); [ -z "$p" ] || kill -TERM "$p" 2>/dev/null; }
trap stop EXIT
fail() { echo "FAIL: $1"; "$simmac" apps; "$simmac" show; tail -40 "$ORV_SIMMAC/log/system.log" 2>/dev/null; exit 1; }

"$simmac" revoke Accessibility com.zentrova.orvelline >/dev/null || fail "revoke"
"$simmac" grant Location com.zentrova.orvelline >/dev/null || fail "grant Location"
"$simmac" open -g "$bundle" || fail "open refused the app"
wait_for 120 running || fail "the app did not come to the bar"
collapse() { "$exe" --remote collapse >/dev/null 2>&1; }
wait_for 60 collapse || fail "the items could not be hidden"

got=$(setsid -w "$exe" --permission-check </dev/null 2>/dev/null) || fail "--permission-check failed: $got"
printf '%s\n' "$got" | grep -qF '"screen":true' || fail "with the app running and its items hidden: $got"

first=$(own_pid)
started=$(date +%s)
"$simmac" grant Accessibility com.zentrova.orvelline --unseen >/dev/null || fail "grant --unseen"
restarted() { p=$(own_pid); [ -n "$p" ] && [ "$p" != "$first" ]; }
wait_for 180 restarted || fail "the app was not restarted for the grant it could not see"
echo "restarted after $(( $(date +%s) - started )) s"
wait_for 120 running || fail "the restarted app did not come to the bar"
echo PASS
