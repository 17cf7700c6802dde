#!/bin/sh
# The application role runs until SIGTERM and then ends cleanly (exit 0),
# with its launch counted in the statistics on disk.
exe=$1
. "$(dirname "$0")/lib.sh"
"$exe" &
pid=$!
# Past start-up: the app answers on its socket and holds SIGTERM.
up() { [ -S "$ORV_SIMMAC/notify/com.zentrova.orvelline.app" ] && sigterm_held $pid; }
wait_for 240 up || { end_process $pid "the app" KILL; echo "FAIL: the app never finished starting"; exit 1; }
end_process $pid "the app" || exit 1
code=$ended_status
[ "$code" = 0 ] || { echo "FAIL: app role ended with $code"; exit 1; }
grep -q '"app.launch"' "$HOME/Library/Application Support/Orvelline/usage-stats.json" 2>/dev/null ||
  { echo "FAIL: statistics not flushed on SIGTERM"; exit 1; }

# A refused simulated Mac's folder (a link): the app says so and why, and
# ends without taking it for another copy.
mkdir -m 700 "$TMPDIR/real-simmac"
ln -s "$TMPDIR/real-simmac" "$TMPDIR/linked-simmac"
ORV_SIMMAC="$TMPDIR/linked-simmac" "$exe" > "$TMPDIR/refused.out" 2>&1 & refused=$!
# It ends by itself; one that does not within the bound is named and killed.
wait_for 120 process_ended $refused || { end_process $refused "the app on a refused folder"; exit 1; }
wait $refused
grep -q "the simulated Mac's folder $TMPDIR/linked-simmac was refused (.*symbolic link" "$TMPDIR/refused.out" ||
  { echo "FAIL: a refused folder was not named: $(cat "$TMPDIR/refused.out")"; exit 1; }
grep -q "already running" "$TMPDIR/refused.out" && { echo "FAIL: a refused folder read as a twin"; exit 1; }
echo PASS
