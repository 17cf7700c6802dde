#!/bin/bash
# weather_e2e.sh SIMMAC EXE: the running app's weather item takes its seat
# with the placeholder, shows the reading the simulated Mac's weather service
# answers, opens its dropdown on a press and closes it on the next, and
# follows the readout switch.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
# The service answers only once its log says so, so the placeholder is seen first.
"$simmac" internet off >/dev/null || exit 1
# The weather alone: the clock and battery items would crowd the fixture's bar.
"$simmac" defaults write com.zentrova.orvelline clockEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
own_item_run "$simmac" "$exe" orvelline.weather
label() { title; }
placeholder() { [ "$(label)" = "Weather" ]; }
reading() { on_bar && ! placeholder; }

wait_for 240 on_bar || fail "no weather item on the bar"
placeholder || fail "the item began as \"$(label)\", not the placeholder"
"$simmac" internet canned >/dev/null || fail "no internet"
"$exe" --remote module weather on >/dev/null || fail "the switch on was refused"
wait_for 60 reading || fail "no reading replaced the placeholder"
"$simmac" internet log | grep -q "GET https://api.weather.gov/points/" || fail "the weather service was not asked"

opens_and_closes

"$exe" --remote module weather off | grep -q "showing on this Mac: no" || fail "the switch off was refused"
wait_for 60 off_bar || fail "the weather stayed on the bar"
"$simmac" internet off >/dev/null
"$exe" --remote module weather on >/dev/null || fail "the switch on was refused"
wait_for 60 on_bar || fail "the weather did not come back"
# The item is back on the bar a moment before its first drawing names it.
wait_for 30 placeholder || fail "the weather came back as \"$(label)\", not the placeholder"
echo PASS
