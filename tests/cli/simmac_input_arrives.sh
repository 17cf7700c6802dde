#!/bin/bash
# simmac_input_arrives.sh SIMMAC EXE: what simmac says happened, happened. A
# field pressed by name has the keyboard when `press` returns, so keys typed
# at once land there; a long text arrives whole, in order, while the app is
# busy taking it; a press on an app that does not answer says so.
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

# A click in the field makes it the keyboard's at once: no wait between.
"$simmac" press "$field" --role field >/dev/null || fail "the field could not be pressed"
out=$("$simmac" type "a" 2>&1) || fail "a key typed right after the press went nowhere: $out"
printf '%s\n' "$out" | grep -qF "typed into \"$field\"" || fail "typing said: $out"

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
echo PASS
