#!/bin/bash
# pane_pick_lands.sh SIMMAC EXE: a pick in a pane's pop-up right after the
# pane opens (the pane rebuilds once its reading of the bar lands) is never
# lost: `simmac menu pick` says "picked" only when the app took the pick,
# and then the choice is stored; when the rebuild closed the menu first the
# pick fails, and a person presses again. Ten rounds, each on a pane opened
# anew.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.logo
settings_windows() { "$simmac" windows | grep -c 'Orvelline Settings'; }
settings_open() { [ "$(settings_windows)" = 1 ]; }
settings_closed() { [ "$(settings_windows)" = 0 ]; }
open_from_logo() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
style() { "$simmac" defaults read com.zentrova.orvelline separatorStyle 2>/dev/null; }

wait_for 240 on_bar || fail "the app did not start"
wait_for 30 open_from_logo || fail "the logo menu has no Settings… row"
wait_for 30 settings_open || fail "no settings window opened"
"$simmac" press "Menu Bar Items" --role row >/dev/null || fail "no Menu Bar Items row"

styles=(Fermata Coda Caesura "Final bar" "Repeat sign")
raws=(fermata coda caesura final repeat)
for round in $(seq 0 9); do
  title=${styles[$((round % 5))]} raw=${raws[$((round % 5))]}
  # At once, then again whenever the menu went before the pick reached it.
  attempt() {
    "$simmac" press "Divider style" >/dev/null 2>&1 || return 1
    "$simmac" menu | grep -q "$title" || return 1
    out=$("$simmac" menu pick "$title" 2>&1) || return 1
    echo "$out" | grep -q "picked $title" || fail "round $round: the pick said: $out"
    # Taken: stored now, not some time later.
    [ "$(style)" = "$raw" ] || fail "round $round: \"$title\" was picked but separatorStyle reads \"$(style)\""
  }
  wait_for 60 attempt || fail "round $round: \"$title\" could not be picked"
  "$simmac" menu | grep -q "$title" && fail "round $round: the menu stayed open after the pick"
  # The pane anew: the window closed and opened on it again.
  "$simmac" key 13 --command >/dev/null
  wait_for 30 settings_closed || fail "Command-W left the window open"
  wait_for 30 open_from_logo || fail "the logo menu did not open again"
  wait_for 30 settings_open || fail "the window did not open again"
done
echo PASS
