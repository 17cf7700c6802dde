#!/bin/bash
# metrics_e2e.sh SIMMAC EXE: the running app puts the metrics item on the
# bar when the person switches it on from another process, prints the
# default design (processor, memory, download) from its first ticks on,
# follows a new download rate within two ticks, opens its dropdown on a
# click, whose "Open Activity Monitor" launches it, and takes the item off
# when switched off.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
# The metrics item beside the clock alone: with the weather and battery
# items too, the laptop's bar leaves the logo no room right of the notch
# and the metrics item stands behind the curtain to make it.
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
one_digit_hour "$simmac" || exit 1
own_item_run "$simmac" "$exe" orvelline.metrics
reads() { title | grep -Eq "$1"; }
logo_on_bar() { "$simmac" show | grep -q ' orvelline.logo '; }

wait_for 240 logo_on_bar || fail "the app did not start"
"$exe" --remote module metrics on | grep -q "showing on this Mac: yes" || fail "the switch was refused"
wait_for 60 on_bar || fail "no metrics item on the bar"
wait_for 60 reads '^C [0-9]+%  M [0-9]+%  ↓2K$' || fail "the default design did not read \"C n%  M n%  ↓2K\": $(title)"
"$simmac" network rate en0 85000 4000 >/dev/null || fail "the rate was refused"
wait_for 60 reads '↓85K$' || fail "the download part did not follow the new rate: $(title)"

# "Open Activity Monitor" sits at the left of the footer, the panel's last 36 points.
monitor_runs() { "$simmac" apps | grep -q 'com.apple.ActivityMonitor'; }
footer_click() {
  local x y w h
  read -r x y w h <<<"$(panel | sed 's/.*(\(.*\)).*/\1/; s/,//g')"
  [ -n "$h" ] || return 1
  "$simmac" click "$(awk -v x="$x" 'BEGIN { print x + 50 }')" "$(awk -v y="$y" -v h="$h" 'BEGIN { print y + h - 18 }')" \
    >/dev/null
}
# While the bar still settles after the switch-on the item may be made anew,
# which closes its dropdown (as it should): a person opens it again.
open_and_launch() { wait_for 10 click_open && footer_click && wait_for 5 monitor_runs; }
wait_for 90 open_and_launch || { cat "$HOME/Library/Application Support/Orvelline/panel-timing.log"; "$simmac" windows | grep -v "layer          25"; fail "Activity Monitor did not launch"; }
"$exe" --remote module metrics off | grep -q "showing on this Mac: no" || fail "the switch off was refused"
wait_for 60 off_bar || fail "the item stayed on the bar"
echo PASS
