#!/bin/bash
# metrics_dropdown_follows.sh SIMMAC EXE: an open metrics dropdown follows
# each reading as the bar does: after a new download rate reaches the bar,
# the open dropdown's Down row shows it, its headline is the processor value
# the bar shows, and its strip's title says the seconds it spans.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
"$simmac" defaults write com.zentrova.orvelline metricsEnabled bool true || exit 1
# The metrics item beside the clock alone: with the weather and battery
# items too, the laptop's bar leaves the logo no room right of the notch
# and the metrics item stands behind the curtain to make it.
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
one_digit_hour "$simmac" || exit 1
own_item_run "$simmac" "$exe" orvelline.metrics
reads() { title | grep -Eq "$1"; }
wait_for 120 on_bar || fail "no metrics item on the bar"
wait_for 60 reads '^C [0-9]+%  M [0-9]+%  ↓2K$' || fail "the default design did not read \"C n%  M n%  ↓2K\": $(title)"
launch_settled
texts() { "$simmac" controls | sed -n 's/^  text  *"\([^"]*\)".*/\1/p'; }
# The dropdown (a press met while the app made its items anew is given again).
with_rate() { click_open && texts | grep -qx '2K'; }
wait_for 60 with_rate || fail "no dropdown with the bar's rate opened: $(texts)"

"$simmac" network rate en0 85000 4000 >/dev/null || fail "the rate was refused"
wait_for 60 reads '↓85K$' || fail "the bar did not follow the new rate: $(title)"
panel_open || fail "the dropdown closed"
# The bar and the dropdown change in one turn of the app's loop: a headline
# read between two equal bar readings is the one drawn with them.
agree() {
  local before after
  before=$(title); shown=$(texts); after=$(title)
  [ "$before" = "$after" ] || return 1
  cpu=$(printf '%s' "$before" | sed -n 's/^C \([0-9]*\)%.*/\1/p')
  [ -n "$cpu" ]
}
wait_for 30 agree || fail "the bar never held still for a reading: $(title)"
printf '%s\n' "$shown" | grep -qx '85K' || fail "the open dropdown's Down row did not follow the bar: $shown"
[ "$(printf '%s\n' "$shown" | head -n 1)" = "$cpu" ] || fail "the headline is not the bar's C $cpu%: $shown"
printf '%s\n' "$shown" | grep -Eqx 'LAST [0-9]+ SECONDS|Last [0-9]+ seconds' || fail "the strip's title: $shown"
! printf '%s\n' "$shown" | grep -qix 'LAST MINUTE' || fail "a strip of five samples titled a minute: $shown"
echo PASS
