#!/bin/sh
# Two self tests at once in one home each keep their own scratch suite, and
# no scratch suite outlives its run, even one ended by a signal.
exe=$1
prefs="$HOME/Library/Preferences"
"$exe" --divider-selftest > "$TMPDIR/a.out" 2>&1 & a=$!
"$exe" --divider-selftest > "$TMPDIR/b.out" 2>&1 & b=$!
wait $a; ca=$?
wait $b; cb=$?
[ "$ca" = 0 ] && [ "$cb" = 0 ] || { echo "FAIL: concurrent self tests: $ca $cb"; cat "$TMPDIR/a.out" "$TMPDIR/b.out" | grep FAIL; exit 1; }
"$exe" --divider-selftest > /dev/null 2>&1 & c=$!
sleep 0.2
kill -TERM $c
wait $c
left=$(ls "$prefs" 2>/dev/null | grep -E '^orvelline\.(selftest|cli)\.' || true)
[ -z "$left" ] || { echo "FAIL: scratch suites left behind: $left"; exit 1; }
echo PASS
