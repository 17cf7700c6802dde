#!/bin/bash
# combined_e2e.sh SIMMAC EXE: off by default, the running app shows the
# clock, weather and battery items and no combined item; `--remote combined
# on` trades the readouts for the one combined item, whose title reads the
# time in the clock's format, the temperature once fetched and the charge
# with the bolt while charging; a press opens its 360-point dropdown and the
# next closes it, as a click on the desktop does; `--remote combined off`
# brings the readouts back.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.combined
listed() { "$simmac" show | grep -q " $1 "; }
readouts_listed() { listed orvelline.clock && listed orvelline.weather && listed orvelline.battery; }
readouts_gone() {
  for name in orvelline.clock orvelline.weather orvelline.battery orvelline.metrics; do
    listed "$name" && return 1
  done
  return 0
}

wait_for 240 readouts_listed || fail "the clock, weather and battery items did not come up"
off_bar || fail "the combined item showed while its switch is off"

out=$("$exe" --remote combined on); code=$?
[ "$code" = 0 ] || fail "switching on ended with $code: $out"
printf '%s\n' "$out" | grep -q "^Combined off -> on. Orvelline items on the bar: [0-9]* -> [0-9]* (the swap" ||
  fail "switching on said: $out"
on_bar || fail "no combined item after the switch"
readouts_gone || fail "the readouts stayed beside the combined item"
# The clock's default format, the glyph (a picture: no text of its own in the
# title a screen reader reads), then the temperature once fetched and the charge.
shape() { title | grep -qE "^[0-9]{1,2}:[0-9]{2}[AP]M \|\| [A-Z][a-z]{2} ( · -?[0-9]+°)? · $1\$"; }
wait_for 30 shape "76%" || fail "the title reads \"$(title)\""
"$simmac" power battery 80 charging >/dev/null || fail "no charge"
# The title follows at the next minute.
wait_for 150 shape "80%⚡" || fail "the title did not follow the charge: \"$(title)\""
fetched() { title | grep -q " · -\?[0-9]*° · "; }
wait_for 60 fetched || fail "no temperature joined the title: \"$(title)\""

panel() { "$simmac" windows | awk '$2 == "layer" && $3 == 101 && $6 == "Orvelline"'; }
panel_open() { panel | grep -q .; }
panel_closed() { ! panel_open; }
click_open() { panel_open || { "$simmac" click-item com.zentrova.orvelline orvelline.combined >/dev/null; panel_open; }; }
launch_settled
wait_for 60 click_open || fail "no dropdown opened"
panel | grep -q ", 360.0, " || fail "the dropdown is not 360 points wide: $(panel)"
sleep 1 # a second press, not the second half of a double click
"$simmac" click-item com.zentrova.orvelline orvelline.combined >/dev/null
wait_for 30 panel_closed || fail "the second press left the dropdown open"
# A click on the bare desktop (Finder's) closes it, as any click outside does.
sleep 1 # the reopening press is not a double click with the closing one either
wait_for 60 click_open || fail "no dropdown opened again"
"$simmac" click 60 850 >/dev/null || fail "the desktop click"
wait_for 30 panel_closed || fail "a click on the desktop left the dropdown open"

out=$("$exe" --remote combined off); code=$?
[ "$code" = 0 ] || fail "switching off ended with $code: $out"
printf '%s\n' "$out" | grep -q "^Combined on -> off. " || fail "switching off said: $out"
off_bar || fail "the combined item stayed"
wait_for 60 readouts_listed || fail "the readouts did not come back"
echo PASS
