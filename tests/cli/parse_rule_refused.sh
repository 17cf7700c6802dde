#!/bin/sh
# parse_rule_refused.sh EXE SENTENCE: a refused sentence prints nothing and ends with 1.
out=$("$1" --parse-rule "$2" 2>/dev/null); code=$?
if [ "$code" != 1 ] || [ -n "$out" ]; then
  echo "FAIL: exit code $code, output: $out"; exit 1
fi
echo "PASS"
