#!/bin/sh
# The app holds termination signals from its first moments: a SIGTERM sent
# as soon as they are held (long before start-up is over) waits until the
# app can end cleanly: exit 0, with its launch counted on disk.
exe=$1
"$exe" &
pid=$!
i=0
# SigBlk is hex; SIGTERM (15) is bit 14.
until blk=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$pid/status 2>/dev/null) &&
      [ -n "$blk" ] && [ $(( 0x$blk & 0x4000 )) -ne 0 ]; do
  i=$((i + 1))
  if [ $i -gt 2000 ] || ! kill -0 $pid 2>/dev/null; then
    kill -KILL $pid 2>/dev/null; echo "FAIL: the app never held SIGTERM at start"; exit 1
  fi
  sleep 0.005
done
kill -TERM $pid
wait $pid; code=$?
[ "$code" = 0 ] || { echo "FAIL: app ended with $code on an early SIGTERM"; exit 1; }
grep -q '"app.launch"' "$HOME/Library/Application Support/Orvelline/usage-stats.json" 2>/dev/null ||
  { echo "FAIL: statistics not flushed on an early SIGTERM"; exit 1; }
echo PASS
