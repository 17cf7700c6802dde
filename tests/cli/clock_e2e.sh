#!/bin/bash
# clock_e2e.sh SIMMAC EXE: the running app's clock sits on the bar with the
# calendar glyph, moves on with the minute, opens its dropdown on a press and
# closes it on the next, follows the readout switch and the combined item,
# and steps aside while the sibling calendar app shows the time: a notice
# with another object looks at nothing, and a quit gives the clock back.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
# The clock alone: the weather and battery items would crowd the fixture's
# bar and keep the app moving seats while the clock comes and goes.
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
own_item_run "$simmac" "$exe" orvelline.clock
sibling=com.zentrova.tarrowin.calendar.mac

wait_for 240 on_bar || fail "no clock on the bar"
first=$(title)
# The calendar glyph is a picture: its label says the day in words, after the
# drawn bars read as a pause ("4:32PM, Dec 18"; the title beside it keeps the
# bars), and nothing a screen reader reads holds the object-replacement
# character.
printf '%s' "$first" | grep -qE '^[0-9]{1,2}:[0-9]{2}(AM|PM), [A-Z][a-z]+ [0-9]{1,2}  ' || fail "no calendar day in \"$first\""
printf '%s' "$first" | grep -q $'\xef\xbf\xbc' && fail "an object-replacement character in \"$first\""
moved_on() { [ "$(title)" != "$first" ]; }
wait_for 150 moved_on || fail "the title stayed \"$first\" across a minute"

opens_and_closes

"$exe" --remote module clock off | grep -q "showing on this Mac: no" || fail "the switch off was refused"
wait_for 60 off_bar || fail "the clock stayed on the bar"
"$exe" --remote module clock on >/dev/null || fail "the switch on was refused"
wait_for 60 on_bar || fail "the clock did not come back"
"$simmac" defaults write com.zentrova.orvelline combinedEnabled bool true || fail "no combined switch"
"$exe" --remote module clock on >/dev/null
wait_for 60 off_bar || fail "the clock stayed beside the combined item"
"$simmac" defaults delete com.zentrova.orvelline combinedEnabled
"$exe" --remote module clock on >/dev/null
wait_for 60 on_bar || fail "the clock did not come back after the combined item"

"$simmac" launch "$sibling" >/dev/null || fail "the sibling did not launch"
"$simmac" sibling tarrowin owner on || fail "the sibling could not take the clock"
wait_for 30 off_bar || fail "the clock stayed while the sibling shows the time"
# The flag changes without the sibling's notice; a notice with another object
# or none must not look at it, the sibling's own notice must. Other passes
# (a seat rescue on a loaded machine) read the flag afresh and may bring the
# clock back by themselves, so the watch's own log line is what counts.
events="$HOME/Library/Application Support/Orvelline/events.log"
handoffs() { grep -c "  clock.handoff  " "$events" 2>/dev/null; }
handed_off() { [ "$(handoffs)" -ge 1 ]; }
wait_for 30 handed_off || fail "the watch logged no handoff to the sibling"
seen=$(handoffs)
"$simmac" defaults write "$sibling" clock.owner bool false || fail "no flag"
"$simmac" post com.zentrova.clock.ownerChanged --object com.example.other || fail "no post"
"$simmac" post com.zentrova.clock.ownerChanged || fail "no post"
sleep 2 # an absence: what a wrongly delivered notice would have done by now
[ "$(handoffs)" = "$seen" ] || fail "a notice of another object or none made the watch look"
"$simmac" post com.zentrova.clock.ownerChanged --object "$sibling" || fail "no post"
wait_for 30 on_bar || fail "the sibling's notice did not give the clock back"
looked() { [ "$(handoffs)" -gt "$seen" ]; }
wait_for 30 looked || fail "the sibling's notice made the watch look at nothing"
"$simmac" sibling tarrowin owner on >/dev/null
wait_for 30 off_bar || fail "the clock stayed while the sibling shows the time again"
"$simmac" quit "$sibling" >/dev/null || fail "the sibling did not quit"
wait_for 30 on_bar || fail "quitting the sibling did not give the clock back"
echo PASS
