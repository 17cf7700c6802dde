#!/bin/bash
# pane_pick_lands.sh SIMMAC EXE: a pick in a pane's pop-up right after the
# pane opens (the pane rebuilds once its reading of the bar lands) is never
# lost: one press opens the menu, the rebuild waits while it is open, and
# `simmac menu pick` says "picked" only when the app took the pick, and then
# the choice is stored. Twenty rounds, each on a pane opened anew, never
# pressed or picked twice; then a refused pick is reported and changes
# nothing.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.logo
settings_windows() { "$simmac" windows | grep -c 'Orvelline Settings'; }
settings_open() { [ "$(settings_windows)" = 1 ]; }
settings_closed() { [ "$(settings_windows)" = 0 ]; }
lists() { "$simmac" controls | grep -qF "\"$1\""; }
open_from_logo() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
style() { "$simmac" defaults read com.zentrova.orvelline separatorStyle 2>/dev/null; }

wait_for 240 on_bar || fail "the app did not start"
# The launch's own steps may make the items anew: the rounds click the logo once each.
launch_settled
wait_for 30 open_from_logo || fail "the logo menu has no Settings… row"
wait_for 30 settings_open || fail "no settings window opened"
"$simmac" press "Menu Bar Items" --role row >/dev/null || fail "no Menu Bar Items row"

styles=(Fermata Coda Caesura "Final bar" "Repeat sign")
raws=(fermata coda caesura final repeat)
for round in $(seq 0 19); do
  title=${styles[$((round % 5))]} raw=${raws[$((round % 5))]}
  wait_for 30 lists "Divider style" || fail "round $round: the pane has no \"Divider style\""
  # One press: the menu is open by the time simmac answers.
  "$simmac" press "Divider style" >/dev/null || fail "round $round: no \"Divider style\" to press"
  "$simmac" menu | grep -q "$title" || fail "round $round: the \"Divider style\" menu did not open"
  out=$("$simmac" menu pick "$title" 2>&1) || fail "round $round: the pick was refused: $out"
  echo "$out" | grep -q "picked $title" || fail "round $round: the pick said: $out"
  # Taken: stored now, not some time later.
  [ "$(style)" = "$raw" ] || fail "round $round: \"$title\" was picked but separatorStyle reads \"$(style)\""
  "$simmac" menu | grep -q "$title" && fail "round $round: the menu stayed open after the pick"
  # The pane anew: the window closed and opened on it again.
  # Command-W once the window is key again: the menu that just closed had the keyboard.
  close_window() { settings_closed && return 0; "$simmac" key 13 --command >/dev/null; settings_closed; }
  wait_for 30 close_window || fail "Command-W left the window open"
  # Once each: the pick waits for the menu the click opens.
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || fail "the logo could not be clicked"
  "$simmac" menu pick "Settings…" >/dev/null || fail "the logo menu has no Settings… row"
  wait_for 30 settings_open || fail "the window did not open again"
done

# A refused pick is reported, and changes nothing: an entry the open menu
# lacks (the menu stays open), and any pick once no menu is open.
refused() { # refused <what> <title>: exit 1 with a sentence
  err=$("$simmac" menu pick "$2" 2>&1 >/dev/null) && fail "$1 was not refused"
  [ -n "$err" ] || fail "$1 was refused without a word"
}
was=$(style)
wait_for 30 lists "Divider style" || fail "the pane has no \"Divider style\" for the refusals"
"$simmac" press "Divider style" >/dev/null || fail "no \"Divider style\" to press for the refusals"
"$simmac" menu | grep -q "$title" || fail "the menu did not open for the refusals"
refused "a pick of an entry the menu lacks" "Treble clef"
"$simmac" menu | grep -q "$title" || fail "a refused pick closed the menu"
"$simmac" menu close >/dev/null
menu_gone() { ! "$simmac" menu | grep -q "$title"; }
wait_for 10 menu_gone || fail "the menu stayed open after a close"
refused "a pick with no menu open" "Fermata"
[ "$(style)" = "$was" ] || fail "a refused pick changed separatorStyle to \"$(style)\""
echo PASS
