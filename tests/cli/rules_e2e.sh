#!/bin/bash
# rules_e2e.sh SIMMAC EXE: with the rule "Put the icons away while
# presenting", mirroring a display collapses the running app's curtain at
# the runner's next tick and ending the mirror opens it again; a person who
# opens the curtain while the rule holds keeps it open; a relaunch while the
# rule holds keeps the hold and the yield from rules-restore.json. The
# launch stage is off, so a launch never closes the curtain by itself.
simmac=$1; exe=$2
support="$HOME/Library/Application Support/Orvelline"
. "$(dirname "$0")/lib.sh"
projector_rule_fixture "$simmac" "$exe" || exit 1
app=
start_app() { "$exe" >>"$TMPDIR/app.log" 2>&1 & app=$! _launched=$(date +%s); }
stop_app() { end_process "$app" "the app" || exit 1; }
trap stop_app EXIT
fail() { echo "FAIL: $1"; "$simmac" show; cat "$support/rules-restore.json" 2>/dev/null; echo; cat "$TMPDIR/app.log"; exit 1; }
divider_width() { "$simmac" show | grep ' orvelline.hide.separator ' | awk '{print $2}'; }
is_width() { [ "$(divider_width)" = "$1" ]; }
nordvpn_hidden() { "$simmac" show | grep "NordVPN" | awk '$1 < -1' | grep -q .; }
nordvpn_shown() { "$simmac" show | grep "NordVPN" | awk '$1 >= 0' | grep -q .; }
restorer_has() { grep -q "$1" "$support/rules-restore.json" 2>/dev/null; }

start_app
wait_for 240 is_width 8.0 || fail "the curtain did not start open"
nordvpn_shown || fail "NordVPN is not on the bar with the curtain open"

"$simmac" display mirror 2 1 >/dev/null || fail "mirror refused"
wait_for 240 is_width 10000.0 || fail "presenting did not collapse the curtain"
wait_for 60 nordvpn_hidden || fail "the managed items stayed on the bar"
"$simmac" display mirror 2 none >/dev/null || fail "unmirror refused"
wait_for 240 is_width 8.0 || fail "the curtain did not open when presenting ended"
wait_for 60 nordvpn_shown || fail "the managed items did not come back"

# Relaunch while the rule holds: the hold is read back from rules-restore.json.
"$simmac" display mirror 2 1 >/dev/null || fail "mirror refused"
wait_for 240 is_width 10000.0 || fail "presenting did not collapse the curtain again"
wait_for 60 restorer_has '"setTo":{"icons":true}' || fail "the icons' hold was not stored"
stop_app
start_app
wait_for 240 is_width 10000.0 || fail "the curtain did not come back collapsed"
restorer_has '"setTo":{"icons":true}' || fail "the hold was lost across the relaunch"

# The person opens the curtain while the rule holds: the rule yields at its next tick.
# Clicked once the bar holds still, as a person would: until then the readouts
# right of the toggle grow as their readings come in and move it under the pointer.
launch_settled
wait_for 60 "$simmac" click-item com.zentrova.orvelline orvelline.hide.toggle >/dev/null 2>&1 || fail "click-item refused"
wait_for 120 is_width 8.0 || fail "the person's click did not open the curtain"
wait_for 60 restorer_has '"yielded":{"icons":\["presenting"\]}' || fail "the rule did not yield the icons"
is_width 8.0 || fail "the rule closed the curtain the person opened"

# And the yield survives a relaunch.
stop_app
start_app
wait_for 240 is_width 8.0 || fail "the curtain did not come back open"
wait_for 60 restorer_has '"yielded":{"icons":\["presenting"\]}' || fail "the yield was lost across the relaunch"
echo PASS
