#!/bin/bash
# curtain_e2e.sh SIMMAC EXE: the running app's curtain items join the shared
# bar; a person's clicks on the toggle (from another process) collapse and
# expand it; its menu shows in `simmac menu` and a pick works; its items
# leave the bar when it quits.
simmac=$1; exe=$2
prefs="$HOME/Library/Preferences"
mkdir -p "$prefs"
cat > "$prefs/com.zentrova.orvelline.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>logoOwnsCollapse</key><false/>
<key>NSStatusItem Preferred Position orvelline.hide.separator</key><real>943</real>
<key>NSStatusItem Preferred Position orvelline.hide.toggle</key><real>915</real>
</dict></plist>
PLIST
"$simmac" show >/dev/null || exit 1
# The fixture's bar has no room for the clock, the battery and the weather beside every item with the curtain open.
"$simmac" defaults write com.zentrova.orvelline clockEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
# Every item on the bar with the curtain open reaches over the front app's
# menus, which would hide the leftmost: this check counts them all drawn.
"$simmac" knob menusTakeRoom off >/dev/null || exit 1
"$exe" >"$TMPDIR/app.log" 2>&1 &
app=$!
trap 'end_process $app "the app" || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" show; "$simmac" menu; cat "$TMPDIR/app.log"; exit 1; }
. "$(dirname "$0")/lib.sh"
divider_width() { "$simmac" show | grep ' orvelline.hide.separator ' | awk '{print $2}'; }
is_width() { [ "$(divider_width)" = "$1" ]; }

wait_for 240 is_width 10000.0 || fail "the collapsed divider never reached the shared bar"
"$simmac" show | grep -q "orvelline.hide.toggle" || fail "the toggle is not on the bar"
"$simmac" show | grep "NordVPN" | awk '$1 < -1' | grep -q . || fail "NordVPN (seat 970) is not behind the curtain"
"$simmac" show | grep "Dropbox" | awk '$1 >= 0' | grep -q . || fail "Dropbox (seat 930) went behind the curtain"

wait_for 60 "$simmac" click-item com.zentrova.orvelline orvelline.hide.toggle >/dev/null 2>&1 || fail "click-item refused"
wait_for 120 is_width 8.0 || fail "a click on the toggle did not expand"
"$simmac" show | awk 'NR > 2 && $1 < -1' | grep -q . && fail "an item stayed off screen with the curtain open"
wait_for 60 "$simmac" click-item com.zentrova.orvelline orvelline.hide.toggle >/dev/null 2>&1 || fail "click-item refused"
wait_for 120 is_width 10000.0 || fail "a second click did not collapse"

# The menu: a right click opens it, simmac sees its entries and picks one.
wait_for 60 "$simmac" click-item com.zentrova.orvelline orvelline.hide.toggle --right >/dev/null 2>&1 || fail "right click refused"
has_menu() { "$simmac" menu | grep -q "Expand into the bar"; }
wait_for 120 has_menu || fail "the toggle menu is not visible to simmac"
"$simmac" menu | grep -q "Quit Orvelline" || fail "the menu lacks its last entry"
"$simmac" menu pick "Expand into the bar" >/dev/null || fail "the pick was refused"
wait_for 120 is_width 8.0 || fail "the menu pick did not expand"
"$simmac" menu | grep -q "No menu is open" || fail "the menu stayed open after the pick"

# A click on an item whose owner is gone does nothing, and says so.
end_process $app "the app" || exit 1; trap - EXIT
"$simmac" show | grep -q "orvelline.hide" && fail "the items outlived the app"
"$simmac" click-item com.zentrova.orvelline orvelline.hide.toggle 2>&1 | grep -q "is not running" ||
  fail "a click on a quit app's item did not say so"
echo PASS
