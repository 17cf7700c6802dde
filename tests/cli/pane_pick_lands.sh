#!/bin/bash
# pane_pick_lands.sh SIMMAC EXE: a pick in a pane's pop-up right after the
# pane opens (the pane rebuilds once its reading of the bar lands) is never
# lost: `simmac menu pick` says "picked" only when the app took the pick,
# and then the choice is stored; when the rebuild closed the menu first the
# pick fails, the script says so, and a person presses again. Twenty rounds,
# each on a pane opened anew; then a refused pick is reported and changes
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
retried=0
for round in $(seq 0 19); do
  title=${styles[$((round % 5))]} raw=${raws[$((round % 5))]}
  # Pressed until the menu shows: a press may meet the pane while it is made anew.
  menu_open() { "$simmac" press "Divider style" >/dev/null 2>&1 && "$simmac" menu | grep -q "$title"; }
  wait_for 60 menu_open || fail "round $round: the \"Divider style\" menu did not open"
  if ! out=$("$simmac" menu pick "$title" 2>&1); then
    # A pick may be refused only because the menu went with the pane's
    # rebuild, and then the menu is gone (before the pick reached it, or
    # before simmac looked for it); said, and pressed once more.
    "$simmac" menu | grep -q "$title" && fail "round $round: the pick was refused with the menu open: $out"
    echo "$out" | grep -qE "the menu closed before the pick reached it|no menu of the product is open" ||
      fail "round $round: the pick said: $out"
    echo "round $round: the menu closed before the pick ($out); pressed again"
    retried=$((retried + 1))
    wait_for 60 menu_open || fail "round $round: the menu did not open again"
    out=$("$simmac" menu pick "$title" 2>&1) || fail "round $round: the pick was refused twice: $out"
  fi
  echo "$out" | grep -q "picked $title" || fail "round $round: the pick said: $out"
  # Taken: stored now, not some time later.
  [ "$(style)" = "$raw" ] || fail "round $round: \"$title\" was picked but separatorStyle reads \"$(style)\""
  "$simmac" menu | grep -q "$title" && fail "round $round: the menu stayed open after the pick"
  # The pane anew: the window closed and opened on it again.
  # Command-W once the window is key again: the menu that just closed had the keyboard.
  close_window() { settings_closed && return 0; "$simmac" key 13 --command >/dev/null; settings_closed; }
  wait_for 30 close_window || fail "Command-W left the window open"
  wait_for 30 open_from_logo || fail "the logo menu did not open again"
  wait_for 30 settings_open || fail "the window did not open again"
done
echo "picks pressed again after the menu closed first: $retried of 20"

# A refused pick is reported, and changes nothing: an entry the open menu
# lacks (the menu stays open), and any pick once no menu is open.
refused() { # refused <what> <title>: exit 1 with a sentence
  err=$("$simmac" menu pick "$2" 2>&1 >/dev/null) && fail "$1 was not refused"
  [ -n "$err" ] || fail "$1 was refused without a word"
}
was=$(style)
wait_for 60 menu_open || fail "the menu did not open for the refusals"
refused "a pick of an entry the menu lacks" "Treble clef"
"$simmac" menu | grep -q "$title" || fail "a refused pick closed the menu"
"$simmac" menu close >/dev/null
menu_gone() { ! "$simmac" menu | grep -q "$title"; }
wait_for 10 menu_gone || fail "the menu stayed open after a close"
refused "a pick with no menu open" "Fermata"
[ "$(style)" = "$was" ] || fail "a refused pick changed separatorStyle to \"$(style)\""
echo PASS
