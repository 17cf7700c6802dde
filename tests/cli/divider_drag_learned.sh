#!/bin/bash
# divider_drag_learned.sh SIMMAC EXE: a person's Command-drag of the divider
# past two items the plan keeps behind it is their word on both: the plan
# follows (the census names no item whose plan wants the other side of the
# divider), and once the curtain closes the logo counts what is off screen.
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
divider_width() { "$simmac" show | awk '$5 == "orvelline.hide.separator" || $6 == "orvelline.hide.separator" { print $2; exit }'; }
is_open() { [ "$(divider_width)" = "8.0" ]; }
is_closed() { [ "$(divider_width)" = "10000.0" ]; }

"$exe" >>"$TMPDIR/app.log" 2>&1 &
app=$!
wait_for 240 is_open || fail "the open divider never reached the shared bar"
_last_layout=
WAIT_POLL=1 wait_for 240 bar_still "$simmac" || fail "the own items never all reached the bar and held still"
plan_wants() { "$exe" --remote census | grep -F "<- plan wants"; }
[ -z "$(plan_wants)" ] || fail "before the drag the plan already disagrees with the bar"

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

# The plan learns both; nothing says they belong behind the divider.
agrees() { [ -z "$(plan_wants)" ] && grep -q '  plan\.handMove  ' "$support/events.log"; }
wait_for 120 agrees || fail "the plan never followed the divider's drag: $(plan_wants)"

# Closed, the logo counts what the curtain put off screen.
"$exe" --remote collapse >/dev/null || fail "the collapse verb failed"
wait_for 60 is_closed || fail "the curtain never closed"
counts_agree() {
  "$simmac" show | awk '
    $3 == "off" && $4 == "screen" && $5 != "Orvelline" { ++off }
    /orvelline\.logo/ { if (match($0, /Orvelline, [0-9]+ icons? hidden/)) { s = substr($0, RSTART, RLENGTH); split(s, w, " "); logo = w[2] } }
    END { print "logo " logo ", off screen " off + 0; exit !(logo != "" && logo == off + 0) }'
}
wait_for 60 counts_agree || fail "the logo's count is not what is off screen: $(counts_agree)"
echo PASS
