#!/bin/bash
# quit_while_drawing.sh SIMMAC EXE [ROUNDS]: Orvelline asked to quit while
# its Settings window is being drawn (the picture still on its way to the
# window server) ends cleanly every time: exit 0 within a minute, no
# sanitizer report. Each round quits a step later into the opening.
simmac=$1; exe=$2; rounds=${3:-20}
"$simmac" show >/dev/null || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
. "$(dirname "$0")/lib.sh"
app=
trap '[ -z "$app" ] || end_process "$app" "the app" || exit 1' EXIT
fail() { echo "FAIL (round $round): $1"; tail -n 60 "$TMPDIR/app.log"; exit 1; }
on_bar() { "$simmac" show | grep -q " orvelline.logo "; }
logo_menu() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…'
}
settings_listed() { "$simmac" windows | grep -q 'Orvelline Settings'; }
for round in $(seq 1 "$rounds"); do
  : >"$TMPDIR/app.log"
  "$exe" >>"$TMPDIR/app.log" 2>&1 & app=$!
  wait_for 240 on_bar || fail "the app did not start"
  wait_for 30 logo_menu || fail "the logo menu has no Settings… row"
  "$simmac" menu pick "Settings…" >/dev/null || fail "the pick was refused"
  # Round by round a little later: at once, once the window is listed, and
  # once it is listed and every window is drawn again (the appearance turned).
  case $((round % 3)) in
    2) wait_for 30 settings_listed || fail "no settings window opened" ;;
    0) wait_for 30 settings_listed || fail "no settings window opened"
       [ $((round % 2)) = 0 ] && look=dark || look=light
       "$simmac" appearance $look >/dev/null || fail "the appearance could not be turned" ;;
  esac
  "$simmac" quit com.zentrova.orvelline >/dev/null || fail "the app could not be asked to quit"
  end_process "$app" "the app asked to quit while drawing" || fail "the app did not end within a minute"
  app=
  [ "$ended_status" = 0 ] || fail "the app ended with $ended_status"
  if grep -E -q 'Sanitizer|runtime error:' "$TMPDIR/app.log"; then fail "a sanitizer report at the end"; fi
done
echo PASS
