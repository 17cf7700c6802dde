#!/bin/bash
# battery_readout.sh EXE SIMMAC: `--battery-readout` reads and composes in
# its own process: the live readout, simulated states and their mistakes,
# a picture it cannot write, and a Mac without a battery.
exe=$1; simmac=$2
fail() { echo "FAIL: $1"; exit 1; }
"$simmac" show >/dev/null || exit 1

out=$("$exe" --battery-readout) || fail "the live readout failed: $out"
printf '%s' "$out" | grep -qF '"source": "this process (live reading, same compose path)"' || fail "live: $out"
printf '%s' "$out" | grep -qF '"png"' && fail "a png key without a path"

out=$("$exe" --battery-readout pic.png charging:80) || fail "the simulated readout failed: $out"
for want in '"percent": 80' '"isCharging": true' '"isPluggedIn": true' "\"png\": \"$PWD/pic.png\"" \
  '"source": "this process, simulated charging:80 (same compose path)"'; do
  printf '%s' "$out" | grep -qF "$want" || fail "charging:80 lacks $want: $out"
done
[ -s pic.png ] || fail "no picture"
"$exe" --battery-readout pic.png draining:50 | grep -qF '"stateText": "On battery"' || fail "draining:50"
"$exe" --battery-readout pic.png charging::80 >/dev/null || fail "charging::80 was refused"

for bad in charging:101 charging:-1 charging charging:80:1 charging:abc; do
  out=$("$exe" --battery-readout pic.png "$bad"); code=$?
  [ "$code" = 2 ] && [ "$out" = "usage: --battery-readout <png> charging|draining|held|full:<percent>" ] ||
    fail "$bad gave ($code) $out"
done
out=$("$exe" --battery-readout pic.png Charging:80); code=$?
[ "$code" = 2 ] && [ "$out" = "unknown state Charging" ] || fail "Charging:80 gave ($code) $out"

err=$("$exe" --battery-readout missing/pic.png 2>&1 >/dev/null); code=$?
[ "$code" = 1 ] && printf '%s' "$err" | grep -qF "could not write $PWD/missing/pic.png: " || fail "unwritable: ($code) $err"
[ -e missing ] && fail "a folder was made for the picture"

"$simmac" power sources none >/dev/null || fail "the battery could not be taken away"
out=$("$exe" --battery-readout pic.png charging:80); code=$?
[ "$code" = 2 ] && [ "$out" = "NOT MEASURED: no battery found" ] || fail "desktop gave ($code) $out"
defaults=$("$simmac" defaults read com.zentrova.orvelline 2>/dev/null)
printf '%s' "$defaults" | grep -q batteryLastDeviceLevels && fail "the readout wrote the remembered levels"
echo PASS
