#!/bin/sh
# The app holds termination signals from its first moments: a SIGTERM sent
# as soon as they are held (long before start-up is over) waits until the
# app can end cleanly: exit 0, with its launch counted on disk.
exe=$1
. "$(dirname "$0")/lib.sh"
"$exe" &
pid=$!
held() { sigterm_held $pid || ! kill -0 $pid 2>/dev/null; }
WAIT_POLL=0.005 wait_for 120 held && kill -0 $pid 2>/dev/null ||
  { end_process $pid "the app" KILL; echo "FAIL: the app never held SIGTERM at start"; exit 1; }
end_process $pid "the app" || exit 1
code=$ended_status
[ "$code" = 0 ] || { echo "FAIL: app ended with $code on an early SIGTERM"; exit 1; }
grep -q '"app.launch"' "$HOME/Library/Application Support/Orvelline/usage-stats.json" 2>/dev/null ||
  { echo "FAIL: statistics not flushed on an early SIGTERM"; exit 1; }
echo PASS
