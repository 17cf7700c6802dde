#!/bin/bash
# bar_click_menu_e2e.sh SIMMAC EXE: a person's Command-click on another
# application's item, made from another process, reaches the running app's
# drag listener and opens the bar-click menu about that item; simmac sees
# the menu and closes it.
simmac=$1; exe=$2
prefs="$HOME/Library/Preferences"
mkdir -p "$prefs"
# Seats for the curtain's items, so the launch has nothing to lay out again.
cat > "$prefs/com.zentrova.orvelline.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>logoOwnsCollapse</key><false/>
<key>batteryEnabled</key><false/>
<key>weatherEnabled</key><false/>
<key>NSStatusItem Preferred Position orvelline.hide.separator</key><real>943</real>
<key>NSStatusItem Preferred Position orvelline.hide.toggle</key><real>915</real>
</dict></plist>
PLIST
"$simmac" show >/dev/null || exit 1
"$exe" >"$TMPDIR/app.log" 2>&1 &
app=$!
# The menu this test opens is closed before the quit.
trap '"$simmac" menu close >/dev/null 2>&1; end_process $app "the app" || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" show; "$simmac" menu; cat "$TMPDIR/app.log"; exit 1; }
. "$(dirname "$0")/lib.sh"
armed() { grep -q "drag tap is ARMED" "$TMPDIR/app.log"; }
collapsed() { "$simmac" show | grep ' orvelline.hide.separator ' | awk '{print $2}' | grep -qx 10000.0; }
wait_for 240 armed || fail "the drag listener never armed"
wait_for 240 collapsed || fail "the collapsed curtain never reached the shared bar"

# Dropbox (seat 930) stays on the visible side: Command-click its middle.
# The app may still be settling its own items' seats, which moves Dropbox
# under a click already aimed: such a click is aimed again at where it went.
bar_mid=$("$simmac" show | sed -n 's/.*top \([0-9.]*\), height \([0-9.]*\).*/\1 \2/p' | awk '{print $1 + $2 / 2}')
has_menu() { "$simmac" menu | grep -q "Orvelline: Dropbox"; }
for attempt in 1 2 3; do
  read -r x width < <("$simmac" show | awk '$5 == "Dropbox" && $1 >= 0 {print $1, $2; exit}')
  [ -n "$x" ] || fail "Dropbox is not on the visible bar"
  "$simmac" click "$(awk -v x="$x" -v w="$width" 'BEGIN {print x + w / 2}')" "$bar_mid" --command ||
    fail "the click was refused"
  wait_for 40 has_menu && break
  "$simmac" menu close >/dev/null 2>&1
done
has_menu || fail "no bar-click menu about Dropbox"
"$simmac" menu | grep -q "Move to Row 1" || fail "the menu lacks its row entries"
"$simmac" menu close >/dev/null || fail "the menu did not close"
closed() { "$simmac" menu | grep -q "No menu is open"; }
wait_for 120 closed || fail "the menu stayed open"
echo PASS
