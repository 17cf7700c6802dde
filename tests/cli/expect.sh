#!/bin/sh
# expect.sh CODE TEXT -- command...: passes when the command exits with CODE
# and its standard output holds the line TEXT (or a line starting with it).
want_code=$1; want_text=$2; shift 3
out=$("$@" 2>/dev/null); code=$?
if [ "$code" != "$want_code" ]; then
  echo "FAIL: exit code $code, wanted $want_code"; echo "$out"; exit 1
fi
if ! printf '%s\n' "$out" | grep -qF -- "$want_text"; then
  echo "FAIL: output lacks: $want_text"; echo "$out"; exit 1
fi
echo "PASS"
