#!/bin/sh
# simmac_key.sh SIMMAC: a person's key press resets the idle time of key
# presses and of any input.
simmac=$1
. "$(dirname "$0")/lib.sh"
newest_key_press "$simmac" && { echo "FAIL: a key press before any"; "$simmac" idle; exit 1; }
"$simmac" key 0 || { echo "FAIL: key"; exit 1; }
newest_key_press "$simmac" || { echo "FAIL: the key press is not the newest input"; "$simmac" idle; exit 1; }
"$simmac" key x >/dev/null && { echo "FAIL: a key that is not a number"; exit 1; }
echo PASS
