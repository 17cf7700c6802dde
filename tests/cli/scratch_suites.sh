#!/bin/sh
# Two self tests at once in one home each keep their own scratch suite, and
# no scratch suite outlives its run, even one ended by a signal.
exe=$1
. "$(dirname "$0")/lib.sh"
prefs="$HOME/Library/Preferences"
"$exe" --divider-selftest > "$TMPDIR/a.out" 2>&1 & a=$!
"$exe" --divider-selftest > "$TMPDIR/b.out" 2>&1 & b=$!
wait $a; ca=$?
wait $b; cb=$?
[ "$ca" = 0 ] && [ "$cb" = 0 ] || { echo "FAIL: concurrent self tests: $ca $cb"; cat "$TMPDIR/a.out" "$TMPDIR/b.out" | grep FAIL; exit 1; }

scratch_left() { ls "$prefs" 2>/dev/null | grep -E '^orvelline\.(selftest|cli)\.' || true; }
running() { [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"; }
# A run signalled while its scratch suite exists (the signal path ends it
# with 128 + 15). A run that ended before the suite was seen proves nothing
# and is started again.
signalled=no
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  "$exe" --divider-selftest > /dev/null 2>&1 & c=$!
  seen() { [ -n "$(scratch_left)" ] || ! running $c; }
  WAIT_POLL=0.005 wait_for 120 seen || { end_process $c "the self test" KILL; echo "FAIL: the self test neither made its scratch suite nor ended"; exit 1; }
  end_process $c "the self test" || exit 1
  code=$ended_status
  left=$(scratch_left)
  [ -z "$left" ] || { echo "FAIL: scratch suites left behind (exit $code): $left"; exit 1; }
  case $code in
    143) signalled=yes; break ;;
    0) ;;
    *) echo "FAIL: the signalled self test ended with $code"; exit 1 ;;
  esac
done
[ "$signalled" = yes ] || { echo "FAIL: no run was still going when its scratch suite was seen"; exit 1; }

# A reader that stops after the first line, and the current-host scratch
# file of the spacing self test: nothing is left either way.
"$exe" --selftest | head -1 > /dev/null
left=$(scratch_left)
[ -z "$left" ] || { echo "FAIL: --selftest | head -1 left scratch suites: $left"; exit 1; }
"$exe" --spacing-selftest > "$TMPDIR/spacing.out" 2>&1 || { echo "FAIL: the spacing self test"; grep FAIL "$TMPDIR/spacing.out"; exit 1; }
byhost=$(ls "$prefs/ByHost" 2>/dev/null | grep -E '^orvelline\.selftest\.' || true)
[ -z "$byhost" ] || { echo "FAIL: the spacing self test left $byhost"; exit 1; }

# The curtain's self test keeps several scratch suites (the collapsed state,
# auto-collapse, the two dividers): four at once share none and leave none.
pids=""
for i in 1 2 3 4; do "$exe" --hide-selftest > "$TMPDIR/hide$i.out" 2>&1 & pids="$pids $!"; done
i=0
for p in $pids; do
  i=$((i + 1)); wait $p || { echo "FAIL: concurrent hide self test $i"; grep FAIL "$TMPDIR/hide$i.out"; exit 1; }
done
left=$(scratch_left)
[ -z "$left" ] || { echo "FAIL: the hide self tests left $left"; exit 1; }
echo PASS
