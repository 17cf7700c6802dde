#!/bin/sh
# simmac_defaults_internet.sh SIMMAC: preferences written and read from a
# shell, a damaged preference file kept aside; the canned reference rates and
# weather fetched through the platform's HTTP client, none with the internet
# off, and the log of those requests.
set -u
simmac=$1
fail() { echo "FAIL: $*"; exit 1; }
domain=com.zentrova.orvelline

"$simmac" defaults write $domain clockEnabled bool true || fail "defaults write"
[ "$("$simmac" defaults read $domain clockEnabled)" = 1 ] || fail "clockEnabled does not read 1"
"$simmac" defaults write $domain clockEnabled int 2.5 2>/dev/null && fail "a fraction was written as an int"
"$simmac" defaults delete $domain clockEnabled || fail "defaults delete"
"$simmac" defaults read $domain clockEnabled 2>/dev/null && fail "a deleted key still reads"
plist="$HOME/Library/Preferences/$domain.plist"
printf 'not a property list' >"$plist"
"$simmac" defaults read $domain >/dev/null 2>&1 && fail "a damaged file read as fine"
ls "$plist".damaged-* >/dev/null 2>&1 || fail "the damaged file was not kept aside"
[ "$(cat "$plist".damaged-*)" = "not a property list" ] || fail "the damaged file was changed"

rates=https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml
points=https://api.weather.gov/points/33.7490,-84.3880
"$simmac" internet fetch $rates | grep -q "currency='USD'" || fail "no canned reference rates"
"$simmac" internet fetch $points | grep -q '"forecastHourly": "https://api.weather.gov/gridpoints/FFC/51,87/forecast/hourly"' ||
    fail "no canned weather"
"$simmac" internet off || fail "internet off"
out=$("$simmac" internet fetch $rates 2>&1) && fail "a request went through with the internet off"
printf '%s\n' "$out" | grep -q "offline" || fail "the failure says: $out"
"$simmac" internet canned || fail "internet canned"
"$simmac" internet fetch https://unknown.example/ >/dev/null 2>&1 && fail "an unknown host answered"
log=$("$simmac" internet log)
for line in "GET $rates 200" "GET $points 200" "GET $rates offline" "GET https://unknown.example/ no such host"; do
    printf '%s\n' "$log" | grep -qF "$line" || fail "the log lacks \"$line\": $log"
done
echo PASS
