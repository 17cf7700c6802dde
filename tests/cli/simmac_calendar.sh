#!/bin/sh
# simmac_calendar.sh SIMMAC: `simmac calendar` lists a fresh Mac's calendars
# and events, adds one at the Mac's wall-clock times and removes it, refuses
# an unknown calendar or a time it cannot read without changing anything,
# and sets what the Mac allows and whether saves fail.
simmac=$1
fail() { echo "FAIL: $*"; exit 1; }
"$simmac" tz Europe/Berlin || fail "tz"

out=$("$simmac" calendar) || fail "list exited $?"
printf '%s\n' "$out" | grep -q "^  calendar-home  *Home .*default for new events$" || fail "no default Home: $out"
printf '%s\n' "$out" | grep -q "^  calendar-work  *Work " || fail "no Work: $out"
[ "$(printf '%s\n' "$out" | grep -c '^  event-')" = 3 ] || fail "a fresh Mac has three events: $out"

id=$("$simmac" calendar add Work "Planning" "2026-07-26 14:00" "2026-07-26 15:00" --location "Room 4") || fail "add"
out=$("$simmac" calendar)
printf '%s\n' "$out" | grep -q "^  $id  *calendar-work  *2026-07-26 14:00 to 2026-07-26 15:00  Planning$" ||
  fail "the event is not listed at the Mac's times: $out"
printf '%s\n' "$out" | grep -q "location: Room 4" || fail "no location: $out"

before=$("$simmac" calendar)
"$simmac" calendar add Nowhere x "2026-07-26 14:00" "2026-07-26 15:00" 2>/dev/null && fail "an unknown calendar was taken"
"$simmac" calendar add Work x "2026-02-30 14:00" "2026-07-26 15:00" 2>/dev/null && fail "30 February was taken"
"$simmac" calendar add Work x "2026-07-26 16:00" "2026-07-26 15:00" 2>/dev/null && fail "an end before the start was taken"
[ "$("$simmac" calendar)" = "$before" ] || fail "a refused add changed the calendars"

"$simmac" calendar remove "$id" || fail "remove"
"$simmac" calendar | grep -q "Planning" && fail "the removed event is still listed"
"$simmac" calendar remove "$id" 2>/dev/null && fail "a second remove succeeded"

"$simmac" calendar status write-only && "$simmac" calendar fail-saves on || fail "status or fail-saves"
"$simmac" calendar | tail -n 1 | grep -qx "access: write-only; saves fail" || fail "settings not shown"
"$simmac" calendar status sometimes 2>/dev/null; [ $? = 2 ] || fail "an unknown status was not a usage error"
echo PASS
