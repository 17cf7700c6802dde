#!/bin/bash
# weather_places_untouched.sh SIMMAC EXE: --weather-locations-selftest passes
# and leaves the person's places file, zone cities and stored fix byte for
# byte as they were, also when the run is killed midway, and a person with
# no places file still has none afterwards.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
support="$HOME/Library/Application Support/Orvelline"
prefs="$HOME/Library/Preferences"
mkdir -p "$support" "$prefs"
places="$support/weather-locations.json"
printf '%s' '{"currentEnabled":false,"places":[{"id":"a","label":"Paris","lat":48.85,"lon":2.35,"region":"France"},{"id":"b","label":"Denver","lat":39.74,"lon":-104.99,"region":"CO"}],"selectedPlaceID":"b"}' > "$places"
zones=$(printf '%s' '{"Asia/Tokyo":{"id":"tz:Asia/Tokyo","label":"Tokyo","lat":35.68,"lon":139.65,"region":"Japan","tz":"Asia/Tokyo"}}' | base64 -w0)
fix=$(printf '%s' '{"id":"current","label":"Lyon","lat":45.76,"lon":4.84,"region":"France","tz":"Europe/Paris"}' | base64 -w0)
own="$prefs/com.zentrova.orvelline.plist"
cat > "$own" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>weatherTimeZonePlaces</key><data>$zones</data>
<key>weatherCurrentFix</key><data>$fix</data>
</dict></plist>
PLIST
cp "$places" "$places.before"; cp "$own" "$own.before"
unchanged() {
  cmp -s "$places" "$places.before" || { echo "FAIL: $1: the places file changed"; exit 1; }
  cmp -s "$own" "$own.before" || { echo "FAIL: $1: the zone cities or the stored fix changed"; exit 1; }
}
out=$("$exe" --weather-locations-selftest) || { echo "$out" | grep FAIL; echo "FAIL: the self test failed"; exit 1; }
[ "$(echo "$out" | head -n 1)" = "weather locations selftest" ] || { echo "FAIL: no title line"; exit 1; }
[ "$(echo "$out" | tail -n 2 | head -n 1)" = "" ] && [ "$(echo "$out" | tail -n 1)" = "ALL CHECKS PASSED" ] ||
  { echo "FAIL: no summary"; exit 1; }
[ "$(echo "$out" | grep -c '^  ok   ')" -ge 40 ] || { echo "FAIL: too few checks"; exit 1; }
unchanged "a whole run"
# Killed at once, whatever it had done by then.
for _ in 1 2 3; do
  "$exe" --weather-locations-selftest >/dev/null & pid=$!
  end_process "$pid" "the self test" KILL || exit 1
  unchanged "a killed run"
done
rm "$places"
"$exe" --weather-locations-selftest >/dev/null || { echo "FAIL: the self test failed without a places file"; exit 1; }
[ -e "$places" ] && { echo "FAIL: a places file appeared"; exit 1; }
echo PASS
