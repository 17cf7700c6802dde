#!/bin/bash
# board_e2e.sh SIMMAC EXE: with the app running on a bar that holds one other
# app's item, a right click on the logo and a pick of "Open the bar panel…"
# show the board under the bar, and Escape closes it; a double click on the
# item's tile opens the item's menu; a person's drag of the tile into the
# Row 1 zone moves the real item behind the divider, and the board redraws.
simmac=$1; exe=$2
prefs="$HOME/Library/Preferences"
mkdir -p "$prefs"
# Without photographs every tile is 34 pt wide, so the tile's place is known;
# the divider's seat is left of Zelbrow's, so its tile is on the Main Stage.
cat > "$prefs/com.zentrova.orvelline.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>logoOwnsCollapse</key><false/>
<key>hideCollapsed</key><false/>
<key>launchStageClosed</key><false/>
<key>glyphsEnabled</key><false/>
<key>NSStatusItem Preferred Position orvelline.hide.separator</key><real>1700</real>
</dict></plist>
PLIST
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $1"; "$simmac" show; "$simmac" windows; cat "$TMPDIR/app.log"; exit 1; }
only_zelbrow() {
  for b in $("$simmac" apps | awk '$2 == "accessory" && $4 != "Zelbrow" && $3 != "com.apple.controlcenter" && $3 != "com.apple.Dock" && $3 != "com.zentrova.orvelline" {print $1}'); do
    "$simmac" quit "$b" >/dev/null || return 1
  done
  for a in Clock ControlCenter Battery WiFi; do "$simmac" remove com.apple.controlcenter "$a" >/dev/null 2>&1; done
  return 0
}
only_zelbrow || fail "could not clear the bar"

"$exe" >"$TMPDIR/app.log" 2>&1 &
app=$!
trap 'end_process $app "the app" || exit 1' EXIT
x_of() { "$simmac" show | awk -v n="$1" '$0 ~ n {print $1; exit}'; }
divider_open() { [ "$("$simmac" show | grep ' orvelline.hide.separator ' | awk '{print $2}')" = "8.0" ]; }
wait_for 240 divider_open || fail "the open divider never reached the shared bar"
# 20 s after launch the app sets the item spacing and restarts Control
# Center, whose items come back; they are taken off again so that the board
# shows Zelbrow alone.
cc_back() { "$simmac" show | grep -q "Control Center"; }
wait_for 240 cc_back || fail "Control Center never restarted"
only_zelbrow || fail "could not clear the bar again"

# The board as lib.sh opens it: a right click that met the app making its
# items anew (the bar was just cleared) is given again, as a person would.
open_board_or_fail() { wait_for 60 open_board || fail "no board opened from the logo menu: $("$simmac" menu)"; }
open_board_or_fail
# Escape, a person's key to the board the app brought to the front, closes it.
"$simmac" key 53 >/dev/null || fail "the Escape key was refused"
wait_for 60 no_board || fail "Escape did not close the board"
open_board_or_fail
read -r _ px py pw <<<"$(board | sed 's/[(),]/ /g' | awk '{print $1, $7, $8, $9}')"
[ "$py" = "39.0" ] || fail "the board's top is at $py, not 2 pt under the bar"
[ "$pw" = "560.0" ] || fail "the board is $pw wide"
"$simmac" screen "$TMPDIR/board-before.png" >/dev/null || fail "no screen picture"

# The content's layout: 28 pt of title bar, a 48 pt header, then the Main
# Stage block (a 40 pt tray 28 pt under its top, the tile right-aligned 14 pt
# inside it), the 26 pt divider rule and the Row 1 block.
tile_x=$(awk -v x="$px" 'BEGIN { print x + 12 + 536 - 14 - 17 }')
tile_y=$(awk -v y="$py" 'BEGIN { print y + 28 + 48 + 28 + 20 }')
row1_x=$(awk -v x="$px" 'BEGIN { print x + 280 }')
row1_y=$(awk -v y="$py" 'BEGIN { print y + 28 + 48 + 72 + 26 + 48 }')
# A double click on the tile closes the board and opens the item's own menu.
"$simmac" click "$tile_x" "$tile_y" --count 2 >/dev/null || fail "the double click was refused"
zelbrow_menu() { "$simmac" menu | grep -q "^Menu of com.zentrova.zelbrow "; }
wait_for 60 zelbrow_menu || fail "the double click opened no menu of Zelbrow's: $("$simmac" menu)"
no_board || fail "the board stayed open under the item's menu"
"$simmac" menu close >/dev/null || fail "the item's menu did not close"
open_board_or_fail
number=$(board | awk '{print $1}')
"$simmac" render "$TMPDIR/panel-before.png" --window "$number" >/dev/null || fail "no board picture"
"$simmac" drag "$tile_x" "$tile_y" "$row1_x" "$row1_y" >/dev/null || fail "the drag was refused"
behind() {
  local z d; z=$(x_of Zelbrow); d=$(x_of "orvelline.hide.separator ")
  [ -n "$z" ] && [ -n "$d" ] && awk -v z="$z" -v d="$d" 'BEGIN { exit !(z < d) }'
}
wait_for 120 behind || fail "Zelbrow is not behind the divider"
"$simmac" render "$TMPDIR/panel-after.png" --window "$number" >/dev/null || fail "no board picture after"
redrawn() {
  "$simmac" render "$TMPDIR/panel-after.png" --window "$number" >/dev/null && ! cmp -s "$TMPDIR/panel-before.png" "$TMPDIR/panel-after.png"
}
wait_for 60 redrawn || fail "the board did not redraw"
grep -q "zelbrow" "$HOME/Library/Application Support/Orvelline/icon-plan.json" || fail "the plan does not name Zelbrow"
echo PASS
