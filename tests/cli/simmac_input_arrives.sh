#!/bin/bash
# simmac_input_arrives.sh SIMMAC EXE: what simmac says happened, happened. A
# field pressed by name has the keyboard when `press` returns, so keys typed
# at once land there; a long text arrives whole, in order, while the app is
# busy taking it; a press on an app that does not answer says so, and keys,
# scrolls and clicks it never takes fail naming it. A listing right after
# input shows what that input did.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline settingsLastPane string Rules || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.logo
lists() { "$simmac" controls | grep -q -- "$1"; }
open_from_logo() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
wait_for 240 on_bar || fail "the app did not start"
wait_for 30 open_from_logo || fail "the logo menu has no Settings… row"
field="Hide the icons when I'm presenting"
wait_for 30 lists "field  *\"$field\"" || { "$simmac" controls; fail "the Rules pane has no rule field"; }

# A control with the keyboard that takes no text is not typed into: the
# General pane's Metrics switch, pressed on and back off.
"$simmac" press General --role row >/dev/null || fail "the General pane could not be opened"
"$simmac" press Metrics --role switch >/dev/null || fail "the Metrics switch could not be pressed"
"$simmac" controls | grep -F 'switch      "Metrics"' | grep -q "has the keyboard" || fail "the pressed switch does not have the keyboard"
out=$("$simmac" type "hello" 2>&1) && fail "typing with a switch holding the keyboard said it typed: $out"
printf '%s\n' "$out" | grep -qF 'the switch "Metrics"' || fail "typing with a switch holding the keyboard said: $out"
printf '%s\n' "$out" | grep -qF "takes no text" || fail "typing with a switch holding the keyboard said: $out"
"$simmac" press Metrics --role switch >/dev/null || fail "the Metrics switch could not be pressed back"
"$simmac" press Rules --role row >/dev/null || fail "the Rules pane could not be opened again"
wait_for 30 lists "field  *\"$field\"" || fail "the Rules pane came back without its field"

# A click in the field makes it the keyboard's at once: no wait between; the
# listing read straight after shows the key typed.
"$simmac" press "$field" --role field >/dev/null || fail "the field could not be pressed"
out=$("$simmac" type "a" 2>&1) || fail "a key typed right after the press went nowhere: $out"
printf '%s\n' "$out" | grep -qF "typed into \"$field\"" || fail "typing said: $out"
"$simmac" controls | grep -qF -- "\"$field\"  a" || { "$simmac" controls | grep -F "\"$field\""; fail "the listing right after typing missed the key"; }

# Far more keys than a queue holds unread: every one arrives, in order.
long=$(awk 'BEGIN { for (i = 0; i < 180; ++i) printf "key%06d ", i }') # 1,800 characters
out=$("$simmac" type "$long" 2>&1) || fail "typing a long text failed: $out"
printf '%s\n' "$out" | tail -1 | grep -qF "typed into \"$field\"" || fail "typing said: $out"
holds() { "$simmac" controls | grep -qF -- "\"$field\"  a${long% }"; }
wait_for 60 holds || { "$simmac" controls | grep -F "\"$field\"" | cut -c1-300; fail "the field does not hold the whole text"; }

# An app that does not answer: the press says so and goes to its controls as
# last published; a name they lack fails.
pid=$(own_app_pid "$simmac")
adopt_own_app "$pid" || fail "no pid for the app"
signal_process "$pid" STOP || fail "the app could not be stopped"
err=$("$simmac" press "$field" --role field 2>&1 >/dev/null); rc=$?
miss=$("$simmac" press "No such control" 2>&1 >/dev/null); missrc=$?
signal_process "$pid" CONT
[ "$rc" = 0 ] || fail "a press on the last published field ended with $rc: $err"
printf '%s\n' "$err" | grep -qF "Orvelline did not answer within 5 s, so the press went to its controls as last published" ||
  fail "the press on a stopped app said: $err"
[ "$missrc" = 1 ] || fail "a press of a name the stopped app lacks ended with $missrc: $miss"
printf '%s\n' "$miss" | grep -qF "Orvelline did not answer within 5 s" || fail "the missed press said: $miss"

# Keys, a scroll and a click the stopped app never takes: each command fails
# within its bound and names the app; the keys it said were taken arrive.
value() { "$simmac" controls | sed -n "s/^  field  *\"$field\"  \(.*\)  ([0-9.-]*, [0-9.-]*).*/\1/p"; }
"$simmac" press "$field" --role field >/dev/null || fail "the field could not be pressed again"
before=$(value)
at=$("$simmac" controls | grep -F "field       \"$field\"" | sed -n 's/.*(\([0-9.-]*\), \([0-9.-]*\)).*/\1 \2/p' | head -1)
[ -n "$at" ] || fail "no place for the field"
signal_process "$pid" STOP || fail "the app could not be stopped"
taken=0; keyerr=""
for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do
  if keyerr=$("$simmac" key 0 2>&1); then taken=$((taken + 1)); else keyrc=$?; break; fi
done
scrollerr=$("$simmac" scroll 0 -40 --at $at 2>&1); scrollrc=$?
clickerr=$("$simmac" click $at 2>&1); clickrc=$?
signal_process "$pid" CONT
[ "${keyrc:-0}" = 1 ] || fail "twelve keys to a stopped app all said they were taken"
printf '%s\n' "$keyerr" | grep -qF "Orvelline (pid $pid) did not take the key" || fail "the lost key said: $keyerr"
[ "$scrollrc" = 1 ] || fail "a scroll to the stopped app ended with $scrollrc: $scrollerr"
printf '%s\n' "$scrollerr" | grep -qF "Orvelline (pid $pid) did not take the scroll" || fail "the lost scroll said: $scrollerr"
[ "$clickrc" = 1 ] || fail "a click on the stopped app ended with $clickrc: $clickerr"
printf '%s\n' "$clickerr" | grep -qF "Orvelline (pid $pid) did not take the click" || fail "the lost click said: $clickerr"
# The key whose press went in but whose release did not may add one more.
grown() { v=$(value); n=$(( ${#v} - ${#before} )); [ "$n" -ge "$taken" ] && [ "$n" -le $((taken + 1)) ]; }
wait_for 60 grown || fail "the field grew by $(( ${#v} - ${#before} )) after $taken keys were said taken"
# The app answers again: a key reaches it.
out=$("$simmac" key 0 2>&1) || fail "a key to the app running again failed: $out"

# The menu a click opens is listed by the listing read straight after it.
for _ in 1 2 3; do
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || fail "the logo could not be right-clicked"
  menu=$("$simmac" menu)
  printf '%s\n' "$menu" | grep -qF "Settings…" || fail "the listing right after the right-click read: $menu"
  "$simmac" menu close >/dev/null
done
echo PASS
