#!/bin/sh
# combined_selftest_on.sh SIMMAC EXE: with the combined switch stored on, the
# combined self test still passes every check, and the person's settings read
# the same afterwards, byte for byte.
simmac=$1; exe=$2
"$simmac" defaults write com.zentrova.orvelline combinedEnabled bool true || { echo "FAIL: no switch"; exit 1; }
own="$HOME/Library/Preferences/com.zentrova.orvelline.plist"
cp "$own" "$own.before" || exit 1
out=$("$exe" --combined-selftest); code=$?
[ "$code" = 0 ] || { echo "FAIL: the self test ended with $code"; printf '%s\n' "$out"; exit 1; }
[ "$(printf '%s\n' "$out" | tail -n 1)" = "ALL CHECKS PASSED" ] || { echo "FAIL: $out"; exit 1; }
cmp -s "$own" "$own.before" || { echo "FAIL: the self test changed the settings"; exit 1; }
echo PASS
