#!/bin/bash
# divider_drag_relaunch.sh SIMMAC EXE: after a person's Command-drag of the
# divider past two items the plan kept behind it, the board opened at once
# on the next launch draws, from its first drawing, the rows the person
# left, with a status sentence that is true when shown.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
divider_fixture "$simmac" noclock || exit 1
# NordVPN and Spotlight (seats 970 and 1010) sit left of the divider (943),
# where the plan wants them.
support="$HOME/Library/Application Support/Orvelline"
mkdir -p -m 700 "$support" || exit 1
printf '%s\n' '{"show":[],"hide":["com.nordvpn.macos-Item-0","com.apple.Spotlight-Item-0"],"alwaysHide":[],"source":"Edited here","importedAt":""}' \
  >"$support/icon-plan.json" || exit 1
app=
trap 'end_check_app || exit 1' EXIT
fail() { echo "FAIL: $1"; "$simmac" show; "$exe" --remote census; cat "$TMPDIR/app.log"; exit 1; }
x_of() { "$simmac" show | awk -v n="$1" '$5 == n || $6 == n { print $1; exit }'; }
divider_width() { "$simmac" show | awk '$6 == "orvelline.hide.separator" { print $2; exit }'; }
is_open() { [ "$(divider_width)" = "8.0" ]; }
plan_wants() { "$exe" --remote census | grep -F "<- plan wants"; }

"$exe" >>"$TMPDIR/app.log" 2>&1 &
app=$!
wait_for 240 is_open || fail "the open divider never reached the shared bar"
_last_layout=
WAIT_POLL=1 wait_for 240 bar_still "$simmac" || fail "the own items never all reached the bar and held still"

# The person drags the divider from its middle to just left of Spotlight.
bar_mid=$("$simmac" show | sed -n 's/.*top \([0-9.]*\), height \([0-9.]*\).*/\1 \2/p' | awk '{print $1 + $2 / 2}')
from=$(awk -v x="$(x_of orvelline.hide.separator)" 'BEGIN { print x + 4 }')
to=$(awk -v x="$(x_of Spotlight)" 'BEGIN { print x - 6 }')
"$simmac" drag "$from" "$bar_mid" "$to" "$bar_mid" --command >/dev/null || fail "the drag was refused"
passed() {
  awk -v d="$(x_of orvelline.hide.separator)" -v s="$(x_of Spotlight)" -v n="$(x_of NordVPN)" \
    'BEGIN { exit !(d != "" && s != "" && n != "" && d + 0 < s + 0 && d + 0 < n + 0) }'
}
wait_for 30 passed || fail "the drag did not carry the divider past Spotlight and NordVPN"

wait_for 120 eval '[ -z "$(plan_wants)" ]' || fail "the plan never followed the divider's drag: $(plan_wants)"
_last_layout=
WAIT_POLL=1 wait_for 120 bar_still "$simmac" || fail "the own items did not hold still after the drag"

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

echo PASS
