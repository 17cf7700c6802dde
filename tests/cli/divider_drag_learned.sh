#!/bin/bash
# divider_drag_learned.sh SIMMAC EXE: a person's Command-drag of the divider
# past two items the plan keeps behind it is their word on both: the plan
# follows (the census names no item whose plan wants the other side of the
# divider), and once the curtain closes the logo counts what is off screen.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/divider_drag_lib.sh"
divider_drag_past_two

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
