#!/bin/bash
# menus_room.sh SIMMAC EXE: the laptop with the curtain kept open and the
# app in front, whose menus leave no room for the icons packed past them.
# "Restore my layout" names those icons not shown for lack of room and drags
# none of them; on the board, "Keep shown" for one of them says macOS is not
# showing it, drags nothing, and no icon is logged as planned for the Main
# Stage but behind the curtain while the curtain is open.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
"$simmac" show >/dev/null || exit 1
for key in hideCollapsed launchStageClosed curtainAutoClose; do
  "$simmac" defaults write com.zentrova.orvelline $key bool false || exit 1
done
own_item_run "$simmac" "$exe" orvelline.logo
events="$HOME/Library/Application Support/Orvelline/events.log"
wait_for 240 on_bar || fail "the app did not start"
launch_settled
"$simmac" front com.zentrova.orvelline >/dev/null || fail "the app could not come to the front"

curtain_open() { "$simmac" show | awk '/ orvelline.hide.separator / { open = $2 == "8.0" } END { exit !open }'; }
curtain_open || fail "the curtain is not open"
# Other apps' icons off screen, nearest first, as "app|autosave" (the app's
# name may hold spaces: the columns are read where the header puts them).
left_out() {
  "$simmac" show | awk '
    /^ *x +width +state/ { a = index($0, "app"); s = index($0, "autosave"); next }
    a && $3 == "off" && $0 !~ / orvelline\./ {
      app = substr($0, a, s - a); sub(/ +$/, "", app)
      name = substr($0, s); sub(/ .*/, "", name)
      print app "|" name
    }'
}
has_left_out() { [ -n "$(left_out)" ]; }
wait_for 60 has_left_out || fail "no icon is left out beside the app's menus"

lines_before=$(wc -l <"$events")
since() { tail -n +"$((lines_before + 1))" "$events"; }
logo_menu() { "$simmac" menu | grep -q "Restore my layout"; }
open_logo_menu() {
  logo_menu && return 0
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  wait_for 20 logo_menu
}
wait_for 60 open_logo_menu || fail "the logo's menu did not open"
"$simmac" menu pick "Restore my layout" >/dev/null || fail "Restore my layout could not be picked"
restored() { since | grep -q '  layout\.restore  '; }
wait_for 180 restored || fail "the restore said nothing: $(since | tail -20)"
said=$(since | grep '  layout\.restore  ' | tail -n 1)
echo "$said" | grep -q 'Not shown for lack of room: ' || fail "the restore does not say what the menus leave out: $said"
echo "$said" | grep -q 'Lost by macOS' && fail "the restore calls icons the menus leave out lost: $said"
! since | grep -q '  move\.missed  ' || fail "the restore dragged icons the menus leave out: $(since | grep '  move\.')"
# Every icon off screen now is one the sentence names.
names=$(echo "$said" | sed -n 's/.*Not shown for lack of room: \([^.]*\)\..*/\1/p')
while IFS='|' read -r name _; do
  [ -n "$name" ] || continue
  case ", $names, " in *", $name, "*|*", $name "*) ;; *) fail "$name is off screen but not named as left out ($names)" ;; esac
done <<<"$(left_out)"
curtain_open || fail "the restore closed the curtain"

# On the board: the tile of an icon the menus leave out, "Keep shown".
pick=
# (`app` is the app's pid, which the exit ends: the loop keeps to its own name.)
for name in Claude Backblaze Drovik "Example VPN" Prandel Zelbrow; do
  if left_out | grep -q "^$name|"; then pick=$name; break; fi
done
[ -n "$pick" ] || fail "none of the icons with a name of their own is left out: $(left_out)"
wait_for 60 open_board || fail "the board did not open"
controls() { "$simmac" controls "$(board | awk '{print $1}')"; }
tile_picked() { controls | grep -q '"Keep shown"'; }
pick_tile() {
  tile_picked && return 0
  "$simmac" press "$pick" --window "$(board | awk '{print $1}')" >/dev/null 2>&1
  tile_picked
}
wait_for 60 pick_tile || { controls; fail "no Keep shown for $pick's tile"; }
lines_keep=$(wc -l <"$events")
after_keep() { tail -n +"$((lines_keep + 1))" "$events"; }
"$simmac" press "Keep shown" --window "$(board | awk '{print $1}')" >/dev/null || fail "Keep shown could not be pressed"
not_shown_said() { controls | grep -qF "macOS is not showing that icon: the front app's menus leave no room for it"; }
wait_for 60 not_shown_said || { controls; fail "the board does not say macOS is not showing $pick: $(after_keep | tail)"; }
planned() { after_keep | grep -q "  move\.planOnly  $pick: "; }
wait_for 30 planned || fail "the plan change is not logged: $(after_keep | tail)"
quiet() {
  ! after_keep | grep -q '  move\.missed  ' || fail "Keep shown dragged $pick: $(after_keep | grep '  move\.')"
  ! after_keep | grep -q '  plan\.shownButHidden  ' ||
    fail "an icon the menus leave out is called behind the open curtain: $(after_keep | grep 'plan\.shownButHidden')"
  curtain_open || fail "the curtain closed"
}
each_second 15 quiet || exit 1
echo PASS
