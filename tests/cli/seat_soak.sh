#!/bin/bash
# seat_soak.sh SIMMAC EXE [ROUNDS]: the app's own moves agree with the person
# and with each other over ROUNDS rounds (3 unless given; bench/seat_soak.sh
# runs twenty). The curtain is kept open (no automatic close) so every change
# of it is one a person asked for. Each round, on the notched laptop with
# Metrics, Bluetooth and Wi-Fi on: the Mac goes idle past every idle gate,
# the desk comes and goes, a readout is switched off and on, Dropbox moves
# between the Main Stage and Row 1 through its bar-click menu, and the divider
# is Command-dragged. At every one-second reading the logo's visible part is
# clear of the notch and on screen (but in the settling after a display
# change, until the app made its room) and the curtain is as the person left
# it; at the end Dropbox is in the row the person put it in, and the divider
# holds the person's last drag.
simmac=$1; exe=$2; rounds=${3:-3}
. "$(dirname "$0")/lib.sh"
divider_fixture "$simmac" || exit 1
for key in metricsEnabled bluetoothEnabled wifiEnabled; do
  "$simmac" defaults write com.zentrova.orvelline $key bool true || exit 1
done
one_digit_hour "$simmac" || exit 1
own_item_run "$simmac" "$exe" orvelline.logo
events="$HOME/Library/Application Support/Orvelline/events.log"
wait_for 240 on_bar || fail "the app did not start"
launch_settled
readings="$TMPDIR/readings"

gap=$("$simmac" show | sed -n 's/.*notch dead zone x \([0-9.]*\) to \([0-9.]*\).*/\1 \2/p' | head -1)
[ -n "$gap" ] || fail "the laptop shows no notch"
read -r gap_min gap_max <<<"$gap"
width=$("$simmac" show | sed -n 's/^Menu bar of display 1: x 0 to \([0-9.]*\).*/\1/p' | head -1)
[ "$(curtain)" = open ] || fail "the curtain did not start open"
# One reading: the logo clear of the notch and on screen (1 or 0), and the
# curtain; "-" for both while the own items are being made anew (neither the
# logo nor the divider is on the bar: a readout switched, a display change).
reading() {
  "$simmac" show | awk -v hi="$gap_max" -v w="$width" '
    $0 ~ / orvelline.logo / { x = $1; r = $1 + $2; seen = 1 }
    $0 ~ / orvelline.hide.separator / { c = ($2 == "8.0" ? "open" : "closed") }
    END { if (!seen && c == "") print "- -"; else print (seen && x >= hi && r <= w) ? 1 : 0, c }'
}
# Read once a second in the background; `settling` marks a display change
# whose room is not made yet, when the logo may still sit where the old
# setup left it.
: > "$readings"
settling="$TMPDIR/settling"
rm -f "$settling"
( while :; do echo "$(date +%s) $( [ -e "$settling" ] && echo s || echo -) $(reading)" >> "$readings"; sleep 1; done ) &
watcher=$!
trap 'kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null; end_check_app || exit 1' EXIT
judged=0
# Every reading since the last judgement: the logo clear (outside a
# settling), the curtain open (a reading without a divider is the items made
# anew, not a change).
judge() {
  local bad
  bad=$(tail -n +"$((judged + 1))" "$readings" | awk '($2 != "s" && $3 != 1 && $3 != "-") || ($4 != "" && $4 != "-" && $4 != "open")')
  judged=$(wc -l < "$readings")
  [ -z "$bad" ] || fail "round $round, $1: $(echo "$bad" | head -3) (time, settling, logo clear, curtain): $(tail -25 "$events")"
}
# A display change the app has taken up: its setup applied since line $1 of
# the event log.
applied_since() { tail -n +"$(( $1 + 1 ))" "$events" | grep -q '  profile\.applied  '; }
# The laptop alone: a settling until the app took the setup up and the bar
# holds still again with the logo clear (the app made its room, or had it).
logo_clear() { [ "$(reading | cut -d' ' -f1)" = 1 ]; }
settled_clear() { bar_still "$simmac" && logo_clear; }
to_laptop() {
  local from; from=$(wc -l < "$events")
  touch "$settling"
  "$simmac" display disconnect 2 >/dev/null || fail "round $round: the monitor could not be disconnected"
  wait_for 120 applied_since "$from" || fail "round $round: the app did not take up the laptop alone: $(tail -20 "$events")"
  WAIT_POLL=1 wait_for 120 settled_clear || fail "round $round: the logo did not come clear of the notch on the laptop: $(tail -20 "$events")"
  # Room made: no readings in the notch from here on.
  rm -f "$settling"
}
# The desk: the bar lays out anew on the wider display.
to_desk() {
  local from; from=$(wc -l < "$events")
  touch "$settling"
  "$simmac" preset desk >/dev/null || fail "round $round: the desk preset was refused"
  wait_for 120 applied_since "$from" || fail "round $round: the app did not take up the desk: $(tail -20 "$events")"
  WAIT_POLL=1 wait_for 120 bar_still "$simmac" || fail "round $round: the bar did not hold still on the desk"
}
round=0
to_desk
to_laptop
judge "the first change to the laptop"

centre_of() { "$simmac" show | awk -v id="$1" '$0 ~ " " id " " { print $1 + $2 / 2; exit }'; }
bar_mid=$("$simmac" show | sed -n 's/.*top \([0-9.]*\), height \([0-9.]*\).*/\1 \2/p' | awk '{print $1 + $2 / 2}')
dropbox_x() { "$simmac" show | awk '$5 == "Dropbox" { print $1; exit }'; }
divider_x() { "$simmac" show | awk '/ orvelline.hide.separator / { print $1; exit }'; }
# Dropbox's side of the divider: "row" left of it, "stage" right of it.
dropbox_side() { awk -v d="$(divider_x)" -v x="$(dropbox_x)" 'BEGIN { if (d == "" || x == "") exit 1; print (x + 0 < d + 0 ? "row" : "stage") }'; }
has_menu() { "$simmac" menu | grep -q "Orvelline: Dropbox"; }
row_move() {
  local want=$1 entry x
  [ "$want" = row ] && entry="Move to Row 1" || entry="Move to Main Stage"
  for attempt in 1 2 3; do
    x=$(centre_of_dropbox)
    [ -n "$x" ] || fail "round $round: Dropbox is not on the bar"
    "$simmac" click "$x" "$bar_mid" --command >/dev/null || fail "round $round: the Command-click was refused"
    wait_for 40 has_menu && break
    "$simmac" menu close >/dev/null 2>&1
  done
  has_menu || fail "round $round: no bar-click menu about Dropbox"
  "$simmac" menu pick "$entry" >/dev/null || fail "round $round: no \"$entry\" in $("$simmac" menu)"
  on_side() { [ "$(dropbox_side)" = "$want" ]; }
  wait_for 120 on_side || fail "round $round: Dropbox did not reach the $want side"
}
centre_of_dropbox() { "$simmac" show | awk '$5 == "Dropbox" && $1 >= 0 { print $1 + $2 / 2; exit }'; }

for round in $(seq 1 "$rounds"); do
  # Idle past every idle gate, once the passes have had their word.
  "$simmac" idle 400 >/dev/null || fail "round $round: the Mac could not go idle"
  sleep 30
  judge "the idle minutes"

  to_desk
  to_laptop
  judge "the change to the desk and back"

  "$exe" --remote module bluetooth off | grep -q "showing on this Mac: no" || fail "round $round: Bluetooth off was refused"
  sleep 5
  "$exe" --remote module bluetooth on | grep -q "showing on this Mac: yes" || fail "round $round: Bluetooth on was refused"
  sleep 10
  judge "Bluetooth off and on"

  # The divider Command-dragged past the icon left of it in odd rounds (that
  # icon comes onto the Main Stage), and past the icon right of it in even
  # ones, unless that is its own toggle or the logo.
  WAIT_POLL=1 wait_for 60 bar_still "$simmac" || fail "round $round: the bar did not hold still"
  to=$("$simmac" show | awk -v odd=$(( round % 2 )) '
    $3 == "on" && $4 == "bar" { n++; x[n] = $1 + 0; w[n] = $2 + 0; own[n] = ($0 ~ / orvelline\.(hide\.toggle|logo) /)
      if ($0 ~ / orvelline\.hide\.separator /) d = n }
    END {
      if (!d) exit 1
      for (i = 1; i <= n; i++) {
        if (x[i] + w[i] <= x[d] && x[i] >= 0 && (l == "" || x[i] > x[l])) l = i
        if (x[i] >= x[d] + w[d] && (r == "" || x[i] < x[r])) r = i
      }
      if (!odd && r != "" && !own[r]) { print x[r] + w[r] - 1; exit }
      if (l != "") { print x[l] + 1; exit }
      exit 1
    }') || fail "round $round: no icon beside the divider to drag it past"
  "$simmac" move com.zentrova.orvelline orvelline.hide.separator "$to" >/dev/null ||
    fail "round $round: the divider drag did not move its seat"
  dragged=$("$simmac" defaults read com.zentrova.orvelline "NSStatusItem Preferred Position orvelline.hide.separator")
  sleep 10
  judge "the divider drag"

  # Then Dropbox to Row 1 (odd rounds) or the Main Stage (even ones): the
  # person's last word on it.
  [ $(( round % 2 )) = 1 ] && side=row || side=stage
  row_move "$side"
  sleep 5
  judge "the row move"
done

# What the person placed is where they put it: Dropbox on the side last
# chosen, the divider at the seat of the last drag.
[ "$(dropbox_side)" = "$side" ] || fail "Dropbox is on the $(dropbox_side) side, not the $side side the person chose"
now=$("$simmac" defaults read com.zentrova.orvelline "NSStatusItem Preferred Position orvelline.hide.separator")
[ "$now" = "$dragged" ] || fail "the divider's seat is $now, not the $dragged of the person's last drag"
echo PASS
