#!/bin/sh
# The application role runs until SIGTERM and then ends cleanly (exit 0),
# with its launch counted in the statistics on disk.
exe=$1
"$exe" &
pid=$!
sleep 3 # past start-up, which is slow under the sanitizers
kill -TERM $pid
wait $pid; code=$?
[ "$code" = 0 ] || { echo "FAIL: app role ended with $code"; exit 1; }
grep -q '"app.launch"' "$HOME/Library/Application Support/Orvelline/usage-stats.json" 2>/dev/null ||
  { echo "FAIL: statistics not flushed on SIGTERM"; exit 1; }
echo PASS
