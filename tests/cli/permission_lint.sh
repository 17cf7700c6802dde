#!/bin/sh
# permission_lint.sh EXE: the lint's self tests pass with both summary lines;
# the plain lint with no permissions declared measures nothing: exit 2, the
# reason on standard error and nothing on standard output.
exe=$1
out=$("$exe" --permission-lint --selftest 2>/dev/null); code=$?
[ "$code" = 0 ] || { echo "FAIL: --permission-lint --selftest exited $code"; echo "$out"; exit 1; }
for line in "permission-lint selftest OK (1 control clean, decoy caught by 5 rules)" \
  "permission survival selftest: OK (8 build-copy decoys refused, held once kept across 4 decoys, login clock, forced windows a to d, act hook gated)"; do
  printf '%s\n' "$out" | grep -qxF -- "$line" || { echo "FAIL: self test output lacks: $line"; echo "$out"; exit 1; }
done
err=$("$exe" --permission-lint 2>&1 >/dev/null); code=$?
out=$("$exe" --permission-lint 2>/dev/null)
[ "$code" = 2 ] || { echo "FAIL: --permission-lint exited $code, wanted 2"; exit 1; }
[ -z "$out" ] || { echo "FAIL: --permission-lint printed on standard output: $out"; exit 1; }
[ "$err" = "permission-lint: NOT MEASURED (configure() has not run, or this app declares no permissions)" ] ||
  { echo "FAIL: standard error was: $err"; exit 1; }
echo PASS
