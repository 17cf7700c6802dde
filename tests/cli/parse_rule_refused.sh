#!/bin/sh
# parse_rule_refused.sh EXE SENTENCE: a sentence the parser cannot read prints
# no rule, says on stderr that it was not understood and ends with 2.
out=$("$1" --parse-rule "$2" 2>"${TMPDIR:-/tmp}/parse_rule.err"); code=$?
err=$(cat "${TMPDIR:-/tmp}/parse_rule.err")
if [ "$code" != 2 ] || [ -n "$out" ]; then
  echo "FAIL: exit code $code, output: $out"; exit 1
fi
[ "$err" = "Orvelline: the rule sentence was not understood, so no rule was made." ] || {
  echo "FAIL: stderr said: $err"; exit 1; }
echo "PASS"
