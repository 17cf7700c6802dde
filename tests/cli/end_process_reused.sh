#!/bin/sh
# end_process_reused.sh: end_process signals only the process it was given.
# A pid whose process ended and was taken by another (simulated by swapping
# another process's pid into the recorded identity) is left alone, as is an
# unrecorded process of another simulated Mac; the process recorded, and a
# child of the shell, are ended.
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $1"; exit 1; }
# Not a child of this shell: started by a subshell that is gone at once.
other=$( (sleep 302 >/dev/null 2>&1 & echo $!) )
[ -n "$other" ] && [ -d "/proc/$other" ] || fail "no other process"
# Another check's process: not a child, not recorded, not of this simulated Mac.
stranger=$( (ORV_SIMMAC=/nonexistent/other-check sleep 303 >/dev/null 2>&1 & echo $!) )
[ -n "$stranger" ] && [ -d "/proc/$stranger" ] || fail "no stranger process"
trap 'remember_process "$other"; end_process "$other" "the other process"; kill "$stranger" 2>/dev/null' EXIT
sleep 301 & mine=$!
wait_for 30 sh -c "tr '\\0' ' ' </proc/$mine/cmdline | grep -q 'sleep 301'" || fail "the child never ran sleep"
remember_process "$mine" || fail "no identity for pid $mine"

# The record says pid $other is the process recorded for $mine.
_known_processes=$(printf '%s\n' "$_known_processes" | sed "s/^$mine /$other /")
end_process "$other" "the recorded process" || fail "end_process failed on a pid taken by another process"
[ -d "/proc/$other" ] && ! process_ended "$other" || fail "end_process ended pid $other, which was not its own"
signal_process "$other" TERM && fail "signal_process signalled a pid taken by another process"
own_process "$other" && fail "a pid taken by another process counts as own"

end_process "$stranger" "a stranger" || fail "end_process failed on another check's process"
! process_ended "$stranger" || fail "end_process ended another check's process"

# A child of this shell is ended, and reaped.
end_process "$mine" "the child" || fail "the child was not ended"
[ ! -d "/proc/$mine" ] || fail "the child is still there"

# Control: the other process, recorded as it is, is ended.
remember_process "$other" || fail "no identity for pid $other"
end_process "$other" "the other process" || fail "the recorded process was not ended"
process_ended "$other" || fail "the recorded process still runs"
kill "$stranger"
trap - EXIT
echo PASS
