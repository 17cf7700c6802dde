#!/bin/bash
# settings_frame_relaunch.sh SIMMAC EXE: a person moves the Settings window by
# its title bar and makes it larger by its lower right corner, quits
# Orvelline and starts it again: Settings opens with the same frame.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.logo
settings_open() { "$simmac" windows | grep -q 'Orvelline Settings'; }
open_from_logo() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
# "x y w h" of the Settings window, its top left corner first.
frame() { "$simmac" windows | grep 'Orvelline Settings' | head -n 1 |
  sed 's/.*(\([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\)).*/\1 \2 \3 \4/'; }
calc() { awk "BEGIN { print $1 }"; }
same() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 0.5 && d > -0.5) }'; }
open_settings() {
  wait_for 240 on_bar || fail "the app did not start"
  wait_for 30 open_from_logo || fail "the logo menu has no Settings… row"
  wait_for 30 settings_open || fail "no settings window opened"
}

open_settings
read -r x y w h < <(frame)
[ -n "$h" ] || { "$simmac" windows; fail "no frame for the Settings window"; }
# By the title bar, away from its buttons: 80 right and 50 down.
"$simmac" drag "$(calc "$x + $w / 2")" "$(calc "$y + 12")" "$(calc "$x + $w / 2 + 80")" "$(calc "$y + 62")" >/dev/null ||
  fail "the title bar drag was refused"
moved() { read -r nx ny _ _ < <(frame); same "$nx" "$(calc "$x + 80")" && same "$ny" "$(calc "$y + 50")"; }
wait_for 10 moved || fail "the drag on the title bar did not move the window: $(frame), was $x $y $w $h"
# By the lower right corner: 40 wider and 30 taller, the top left corner kept.
read -r x y w h < <(frame)
"$simmac" drag "$(calc "$x + $w - 4")" "$(calc "$y + $h - 4")" "$(calc "$x + $w + 36")" "$(calc "$y + $h + 26")" >/dev/null ||
  fail "the corner drag was refused"
resized() {
  read -r nx ny nw nh < <(frame)
  same "$nx" "$x" && same "$ny" "$y" && same "$nw" "$(calc "$w + 40")" && same "$nh" "$(calc "$h + 30")"
}
wait_for 10 resized || fail "the drag on the corner did not resize the window: $(frame), was $x $y $w $h"
before=$(frame)
# The frame is kept before the app goes.
stored() { "$simmac" defaults read com.zentrova.orvelline "NSWindow Frame orvelline.settings" >/dev/null 2>&1; }
wait_for 10 stored || fail "the frame was not kept in the preferences"

"$simmac" quit com.zentrova.orvelline >/dev/null || fail "the app could not be asked to quit"
# Asked by simmac; the bounded end only waits (SIGTERM to one that ended is nothing).
end_process "$app" "the app asked to quit" || fail "the app did not quit"
[ "$ended_status" = 0 ] || fail "the app asked to quit ended with $ended_status"
"$exe" >>"$TMPDIR/app.log" 2>&1 & app=$!
open_settings
[ "$(frame)" = "$before" ] || fail "after a relaunch the window opened at $(frame), not $before"
echo PASS
