#!/bin/sh
# The decoy's activation ends an armed run with 97 and the guard's line; an
# unarmed run reports that nothing intercepted it and ends with 1. The
# guard's own checks fail loudly when the build forgot to arm it.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }

err=$(QV_SELFTEST_FOCUS_GUARD=1 "$exe" --selftest-focus-guard-decoy 2>&1 >/dev/null); code=$?
[ "$code" = 97 ] || fail "armed decoy ended with $code, wanted 97: $err"
case "$err" in
"FOCUS GRAB: --selftest-focus-guard-decoy called NSApp.activate(ignoringOtherApps:). A build selftest must never take the focus of whoever is at the Mac (SelftestFocusGuard).") ;;
*) fail "armed decoy printed: $err" ;;
esac

for value in "" true 0; do
  err=$(QV_SELFTEST_FOCUS_GUARD=$value "$exe" --selftest-focus-guard-decoy 2>&1 >/dev/null); code=$?
  [ "$code" = 1 ] || fail "unarmed decoy ($value) ended with $code, wanted 1: $err"
  [ "$err" = "focus guard decoy: activate was NOT intercepted" ] || fail "unarmed decoy printed: $err"
done

out=$(env -u QV_SELFTEST_FOCUS_GUARD "$exe" --selftest-focus-guard 2>/dev/null); code=$?
[ "$code" = 1 ] || fail "the guard's checks passed without the switch"
printf '%s\n' "$out" | grep -qxF "  FAIL  a -- run with the flag set is armed" || fail "no FAIL line for arming: $out"
printf '%s\n' "$out" | tail -n 1 | grep -qxF "focus guard: BROKEN" || fail "no BROKEN summary: $out"
echo PASS
