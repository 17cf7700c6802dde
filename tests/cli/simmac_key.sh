#!/bin/sh
# simmac_key.sh SIMMAC: a person's key press resets the idle time of key
# presses and of any input.
simmac=$1
"$simmac" idle | grep -q '^type 10: 0\.0 s' && { echo "FAIL: a key press before any"; exit 1; }
"$simmac" key 0 || { echo "FAIL: key"; exit 1; }
out=$("$simmac" idle)
echo "$out"
echo "$out" | grep -q '^type 10: 0\.[0-9] s' || { echo "FAIL: key press not seen"; exit 1; }
echo "$out" | grep -q '^any input: 0\.[0-9] s' || { echo "FAIL: not seen as input"; exit 1; }
"$simmac" key x >/dev/null && { echo "FAIL: a key that is not a number"; exit 1; }
echo PASS
