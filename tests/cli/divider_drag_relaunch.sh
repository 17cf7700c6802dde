#!/bin/bash
# divider_drag_relaunch.sh SIMMAC EXE: a person's Command-drag of the divider
# past two items the plan kept behind it takes the divider's toggle along at
# once (welded one gap right of it), so the next launch moves neither; and
# the board opened at once on that launch draws, from its first drawing, the
# rows the person left, with a status sentence that is true when shown.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/divider_drag_lib.sh"
divider_drag_past_two
seat_of() { "$simmac" show | awk -v n="$1" '$6 == n { print $7; exit }'; }

# In the same session the toggle follows: welded one gap (28) right of the
# divider's new seat, on the bar, right of it.
welded() {
  awk -v ds="$(seat_of orvelline.hide.separator)" -v ts="$(seat_of orvelline.hide.toggle)" \
    -v dx="$(x_of orvelline.hide.separator)" -v tx="$(x_of orvelline.hide.toggle)" \
    'BEGIN { exit !(ds != "" && ts != "" && ds - ts == 28 && tx + 0 > dx + 0 && tx + 0 > 0) }'
}
wait_for 30 welded || fail "the toggle was left behind by the divider's drag"
wait_for 120 eval '[ -z "$(plan_wants)" ]' || fail "the plan never followed the divider's drag: $(plan_wants)"
_last_layout=
WAIT_POLL=1 wait_for 120 bar_still "$simmac" || fail "the own items did not hold still after the drag"
pair_before="$(seat_of orvelline.hide.separator) $(seat_of orvelline.hide.toggle) $(x_of orvelline.hide.separator) $(x_of orvelline.hide.toggle)"

# Quit, relaunch, and open the board at once.
end_process "$app" "the app" || exit 1
app=
log_before=$(wc -l <"$TMPDIR/app.log")
"$exe" >>"$TMPDIR/app.log" 2>&1 &
app=$!
wait_for 120 open_board || fail "the board did not open"

# Each reading of the board: NordVPN and Spotlight on the Main Stage, never in
# Row 1; "Every icon is where you put it." only while the census agrees.
controls() { "$simmac" controls "$(board | awk '{print $1}')"; }
rows_of() {
  awk '
    /^ *text *"MAIN STAGE/ { row = "stage" }
    /^ *text *"PUSHED OFF STAGE/ { row = "off" }
    /^ *text *"ROW 1/ { row = "row1" }
    /^ *text *"ROW 2/ { row = "row2" }
    /^ *button *"(NordVPN|Spotlight)"/ { n = $0; sub(/^ *button *"/, "", n); sub(/".*/, "", n); print n, row }'
}
board_true() {
  local _c _rows
  _c=$(controls)
  _rows=$(printf '%s\n' "$_c" | rows_of)
  if printf '%s\n' "$_rows" | grep -q ' row[12]$'; then
    echo "the board drew a passed item behind the divider: $_rows"; return 1
  fi
  if printf '%s\n' "$_c" | grep -qF '"Every icon is where you put it."' && [ -n "$(plan_wants)" ]; then
    echo "the board says every icon is where it was put while: $(plan_wants)"; return 1
  fi
}
why=$(each_second 20 board_true) || fail "$why"
settled() { controls | grep -qF '"Every icon is where you put it."'; }
wait_for 120 settled || { controls; fail "the board never said every icon is where it was put"; }
why=$(board_true) || fail "$why"

# The relaunch moved neither half of the pair.
_last_layout=
WAIT_POLL=1 wait_for 120 bar_still "$simmac" || fail "the own items never held still after the relaunch"
pair_after="$(seat_of orvelline.hide.separator) $(seat_of orvelline.hide.toggle) $(x_of orvelline.hide.separator) $(x_of orvelline.hide.toggle)"
[ "$pair_after" = "$pair_before" ] || fail "the relaunch moved the pair: $pair_before -> $pair_after"
! tail -n +"$((log_before + 1))" "$TMPDIR/app.log" | grep -E "followed the divider|re-welded" ||
  fail "the relaunch re-welded the divider pair"
echo PASS
