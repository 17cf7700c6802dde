#!/bin/bash
# divider_drag_notch.sh SIMMAC EXE: on the notched laptop a person's
# Command-drag drops the divider just left of the notch, where its toggle's
# place right of it reaches under the notch: the divider stays where it was
# dropped, the toggle where it shows, no own item moves (nothing under the
# notch, no repair), one event line says why, and the next launch moves
# neither half of the pair.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
divider_fixture "$simmac" noclock || exit 1
events="$HOME/Library/Application Support/Orvelline/events.log"
app=
trap 'end_check_app || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" show; cat "$TMPDIR/app.log"; exit 1; }
x_of() { "$simmac" show | awk -v n="$1" '$5 == n || $6 == n { print $1; exit }'; }
seat_of() { "$simmac" show | awk -v n="$1" '$6 == n { print $7; exit }'; }
is_open() { [ "$("$simmac" show | awk '$6 == "orvelline.hide.separator" { print $2; exit }')" = "8.0" ]; }
# Each own item's x and seat, one line.
own_layout() { "$simmac" show | awk '$6 ~ /^orvelline\./ { printf "%s %s %s; ", $6, $1, $7 }'; }
none_in_notch() { ! "$simmac" show | awk '$3 == "dead" && $6 ~ /^orvelline\./ { found = 1 } END { exit !found }'; }
toggle_stays_lines() { grep -c '  curtain\.toggleStays  ' "$events" 2>/dev/null; }

"$exe" >>"$TMPDIR/app.log" 2>&1 &
app=$!
wait_for 240 is_open || fail "the open divider never reached the shared bar"
_last_layout=
WAIT_POLL=1 wait_for 240 bar_still "$simmac" || fail "the own items never all reached the bar and held still"
toggle_before="$(x_of orvelline.hide.toggle) $(seat_of orvelline.hide.toggle)"

# The item that ends closest left of the notch; a drop on its right half
# puts the divider right of it.
read -r notch_min bar_mid < <("$simmac" show | sed -n 's/.*top \([0-9.]*\), height \([0-9.]*\), notch dead zone x \([0-9.]*\) to.*/\3 \1 \2/p' |
  awk '{ print $1, $2 + $3 / 2 }')
[ -n "$notch_min" ] || fail "the laptop's bar has no notch"
target=$("$simmac" show | awk -v n="$notch_min" '$3 == "on" && $1 + $2 <= n && $6 !~ /^orvelline\./ {
  r = $1 + $2; if (r > best) { best = r; x = $1; w = $2 } } END { if (best) print x + w - 4 }')
[ -n "$target" ] || fail "no item ends left of the notch"
from=$(awk -v x="$(x_of orvelline.hide.separator)" 'BEGIN { print x + 4 }')
"$simmac" drag "$from" "$bar_mid" "$target" "$bar_mid" --command >/dev/null || fail "the drag was refused"
dropped() { awk -v d="$(x_of orvelline.hide.separator)" -v n="$notch_min" 'BEGIN { exit !(d != "" && d + 8 <= n + 0 && d + 0 > 0) }'; }
wait_for 30 dropped || fail "the drag did not drop the divider just left of the notch"
divider_dropped="$(x_of orvelline.hide.separator) $(seat_of orvelline.hide.separator)"

wait_for 30 eval '[ "$(toggle_stays_lines)" = 1 ]' || fail "no event said why the toggle stays"
grep '  curtain\.toggleStays  ' "$events" | grep -q 'reaches under the notch' || fail "the event does not name the notch"
layout=$(own_layout)
still() {
  none_in_notch || { echo "an own item went under the notch"; return 1; }
  [ "$(own_layout)" = "$layout" ] || { echo "an own item moved: $layout -> $(own_layout)"; return 1; }
}
why=$(each_second 20 still) || fail "$why"
[ "$(x_of orvelline.hide.separator) $(seat_of orvelline.hide.separator)" = "$divider_dropped" ] ||
  fail "the divider left the place it was dropped"
[ "$(x_of orvelline.hide.toggle) $(seat_of orvelline.hide.toggle)" = "$toggle_before" ] || fail "the toggle moved"
[ "$(toggle_stays_lines)" = 1 ] || fail "the event came more than once"

# The next launch reads the pair by the same rule: it moves neither.
end_process "$app" "the app" || exit 1
app=
log_before=$(wc -l <"$TMPDIR/app.log")
"$exe" >>"$TMPDIR/app.log" 2>&1 &
app=$!
wait_for 240 is_open || fail "the divider never came back after the relaunch"
_last_layout=
WAIT_POLL=1 wait_for 240 bar_still "$simmac" || fail "the own items never held still after the relaunch"
[ "$(own_layout)" = "$layout" ] || fail "the relaunch moved an own item: $layout -> $(own_layout)"
none_in_notch || fail "an own item is under the notch after the relaunch"
! tail -n +"$((log_before + 1))" "$TMPDIR/app.log" | grep -E "followed the divider|re-welded" ||
  fail "the relaunch re-welded the divider pair"
echo PASS
