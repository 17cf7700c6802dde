#!/bin/bash
# clock_piece_menu_e2e.sh SIMMAC EXE: a person edits the clock's format on the
# Clock pane through a piece's menu. "Custom text…" asks for the separator
# text once the menu has gone, the bar's clock ticking on meanwhile, and
# stores it as typed; "Cancel" stores nothing. The menu is taller than the
# room under the piece: scrolled, it shows "Remove", and a click there
# removes the piece. The chips' menus, the Combined pane's too, are listed
# and pressed by name.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.clock
logo_on_bar() { "$simmac" show | grep ' orvelline.logo ' | grep -q 'on bar'; }
settings_open() { "$simmac" windows | grep -q 'Orvelline Settings'; }
lists() { "$simmac" controls | grep -q -- "$1"; }
open_from_logo() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
format() { "$simmac" defaults read com.zentrova.orvelline clockFormat 2>/dev/null; }
dialog_shows() { "$simmac" controls | grep -q 'field *"Separator" *|| '; }
dialog_gone() { ! "$simmac" controls | grep -q 'field *"Separator"'; }
menu_shows() { "$simmac" menu | grep -q "$1"; }
open_piece_menu() { "$simmac" press "Minutes (34)" >/dev/null && wait_for 30 menu_shows 'Custom text…'; }

wait_for 240 logo_on_bar || fail "the app did not start"
wait_for 240 on_bar || fail "no clock on the bar"
wait_for 30 open_from_logo || fail "the logo menu has no Settings… row"
wait_for 30 settings_open || fail "no settings window opened"
"$simmac" press "Clock" --role row >/dev/null || fail "no Clock row"
wait_for 30 lists 'Minutes (34): change or remove' || { "$simmac" controls; fail "the piece menus are not listed by name"; }
lists 'Add a piece to the format' || fail "the add menu is not listed by name"
# A press by that name opens the chip's menu.
"$simmac" press "Minutes (34): change or remove" >/dev/null || fail "no press on \"Minutes (34): change or remove\""
wait_for 30 menu_shows 'Custom text…' || fail "the press by the menu's name opened no menu"
"$simmac" menu close >/dev/null
menu_gone() { ! menu_shows 'Custom text…'; }
wait_for 30 menu_gone || fail "the piece menu stayed open after a close"

# "Custom text…", then Cancel: nothing stored.
wait_for 60 open_piece_menu || fail "the piece menu did not open"
"$simmac" menu pick "Custom text…" || fail "the pick was not taken"
wait_for 30 dialog_shows || { "$simmac" controls; fail "no separator text dialog with \" || \" in its field"; }
"$simmac" menu | grep -q 'Custom text…' && fail "the piece menu stayed open under the dialog"
"$simmac" press "Cancel" >/dev/null || fail "no Cancel"
wait_for 30 dialog_gone || fail "Cancel left the dialog open"
[ -z "$(format)" ] || fail "Cancel stored a format: $(format)"

# Again, typed and set, the clock moving on to its next minute while the
# dialog waits.
wait_for 60 open_piece_menu || fail "the piece menu did not open again"
"$simmac" menu pick "Custom text…" || fail "the second pick was not taken"
wait_for 30 dialog_shows || fail "no dialog the second time"
first=$(title)
moved_on() { [ "$(title)" != "$first" ]; }
wait_for 150 moved_on || fail "the bar's clock stopped at \"$first\" while the dialog was open"
dialog_shows || fail "the dialog was gone before the clock moved on"
"$simmac" type "h" >/dev/null || fail "could not type"
"$simmac" press "Set" >/dev/null || fail "no Set"
stored() { format | grep -qF "' || h'"; }
wait_for 30 stored || fail "the typed text was not stored: $(format)"
wait_for 30 dialog_gone || fail "Set left the dialog open"

# The long menu scrolls to its last rows; a click on "Remove" removes the piece.
# The chips moved with the new piece: pressed once the pane lists them anew.
minutes_replaced() { ! lists 'button *"Minutes (34)"'; }
wait_for 30 minutes_replaced || fail "the pane still shows the Minutes piece"
"$simmac" press "Month (Jul)" >/dev/null || fail "no Month chip"
wait_for 30 menu_shows 'Remove' || fail "the Month piece's menu did not open"
menu_window=$("$simmac" windows | awk -v pid="$app" '$4 == "pid" && $5 == pid && $2 == "layer" && $3 == 101' | head -n 1)
read -r mx my mw mh < <(printf '%s\n' "$menu_window" | sed 's/.*(\([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\)).*/\1 \2 \3 \4/')
[ -n "$mh" ] || { "$simmac" windows; fail "no menu window"; }
cx=$(awk -v x="$mx" -v w="$mw" 'BEGIN { print x + w / 2 }')
"$simmac" scroll 0 -3000 --at "$cx" "$(awk -v y="$my" -v h="$mh" 'BEGIN { print y + h / 2 }')" >/dev/null
# The last row ("Remove"), 40 points tall, ends at the content's foot: 18
# points of margin and 6 of padding above the panel's bottom edge.
"$simmac" click "$cx" "$(awk -v y="$my" -v h="$mh" 'BEGIN { print y + h - 18 - 6 - 20 }')" >/dev/null
removed() { ! format | grep -qx ' *"\?MMM"\?,\?'; }
wait_for 30 removed || { "$simmac" screen "$TMPDIR/menu.png"; fail "the click at the menu's foot did not remove the piece: $(format)"; }

# The Combined pane's chips are pressed by their menus' names as well.
"$simmac" press "Combined" --role row >/dev/null || fail "no Combined row"
wait_for 30 lists 'Time: move, format, or switch off' || { "$simmac" controls; fail "the segment menus are not listed by name"; }
"$simmac" press "Time: move, format, or switch off" >/dev/null || fail "no press on the Time segment's menu"
wait_for 30 menu_shows 'Move right' || fail "the press by the segment menu's name opened no menu"
"$simmac" menu close >/dev/null
echo PASS
