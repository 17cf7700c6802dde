#!/bin/bash
# simmac_location.sh SIMMAC: `simmac location` shows the switch, the app's
# status, the position and the calls, changes each, answers from the
# geocoder's table and refuses what is out of range.
simmac=$1
"$simmac" show >/dev/null || exit 1
expect_line() { echo "$1" | grep -qxF -- "$2" || { echo "$1"; echo "FAIL: no line \"$2\""; exit 1; }; }
out=$("$simmac" location) || exit 1
expect_line "$out" "Location Services: on"
expect_line "$out" "the app (com.zentrova.orvelline): notDetermined"
expect_line "$out" "position: 33.7490, -84.3880"
"$simmac" grant Location || exit 1
"$simmac" location services off && "$simmac" location fix 37.9838 23.7275 && "$simmac" location prompt silent || exit 1
out=$("$simmac" location)
expect_line "$out" "Location Services: off"
expect_line "$out" "the app (com.zentrova.orvelline): authorizedAlways"
expect_line "$out" "position: 37.9838, 23.7275"
expect_line "$out" "prompts: silent (requests raise none)"
"$simmac" location status when-in-use com.zentrova.orvelline || exit 1
expect_line "$("$simmac" location)" "the app (com.zentrova.orvelline): authorizedWhenInUse"
expect_line "$("$simmac" location geocode buenos aires)" \
  "Buenos Aires  -34.6037, -58.3816  Buenos Aires, AR, Argentina (-)  America/Argentina/Buenos_Aires"
"$simmac" location reverse 37.95 23.70 | grep -q '^Athens ' || { echo "FAIL: reverse near Athens"; exit 1; }
for bad in "fix 91 0" "fix 0 x" "reverse 0 0" "geocode Atlantis" "fail x"; do
  # shellcheck disable=SC2086
  "$simmac" location $bad 2>/dev/null && { echo "FAIL: location $bad was accepted"; exit 1; }
done
"$simmac" location status sometimes com.zentrova.orvelline 2>/dev/null; [ $? = 2 ] || { echo "FAIL: a bad status"; exit 1; }
echo PASS
