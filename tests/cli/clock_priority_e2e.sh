#!/bin/sh
# clock_priority_e2e.sh EXE SIMMAC SIMMAC_TOOL: the running app clears its
# priority at launch and logs it (a command-line run does not); a demotion
# from outside shows in `simmac priority` and taskpolicy -B lifts it; the
# simulated Mac's zone takes known zones only; system events are announced.
set -u
exe=$1 simmac=$2 tool=$3
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*"; [ -n "${pid:-}" ] && end_process "$pid" "the app" KILL; exit 1; }

"$exe" --events | grep -q "priority\." && fail "a command-line run logged a priority line"

"$exe" &
pid=$!
up() { [ -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" ] && sigterm_held $pid; }
wait_for 240 up || fail "the app never finished starting"
"$exe" --events | grep -q "priority.launch  started at normal priority (main thread 31)" ||
  fail "no launch line: $("$exe" --events | grep priority)"
"$exe" --events | grep "priority\." | grep -vq "priority.launch" && fail "more than the launch line"

"$simmac" priority $pid | grep -q "base priority 31$" || fail "not at 31: $("$simmac" priority $pid)"
"$simmac" priority $pid outside on | grep -q "outside demotion on, base priority 4$" || fail "outside on did not demote"
"$tool" taskpolicy -B -p $pid || fail "taskpolicy -B exited $?"
"$simmac" priority $pid | grep -q "outside demotion off, base priority 31$" || fail "taskpolicy -B did not lift it"
sleep 60 & gone=$!; kill $gone; wait $gone 2>/dev/null
"$tool" taskpolicy -B -p $gone 2>/dev/null && fail "taskpolicy on a pid that runs nothing succeeded"
"$tool" taskpolicy -x -p $pid 2>/dev/null; [ $? = 64 ] || fail "bad taskpolicy arguments did not exit 64"

"$simmac" tz Asia/Tokyo || fail "tz Asia/Tokyo refused"
[ "$("$simmac" tz)" = "Asia/Tokyo" ] || fail "the zone was not kept"
"$simmac" tz Mars/Olympus 2>/dev/null; [ $? = 1 ] || fail "an unknown zone was not refused with 1"
[ "$("$simmac" tz)" = "Asia/Tokyo" ] || fail "a refused zone changed the setting"
"$simmac" tz local || fail "tz local refused"
"$simmac" tz | grep -q "^local" || fail "local was not kept"
for n in wake active clock-changed; do "$simmac" notice $n || fail "notice $n exited $?"; done
"$simmac" notice sleep 2>/dev/null && fail "an unknown notice was accepted"

end_process $pid "the app" || exit 1
[ "$ended_status" = 0 ] || fail "the app ended with $ended_status"
echo PASS
