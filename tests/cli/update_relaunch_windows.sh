#!/bin/bash
# update_relaunch_windows.sh SIMMAC EXE: the relaunch after an update shows
# the windows open when the app quit for it, and only those: the board that
# was open comes back, Settings that was closed does not.
simmac=$1; exe=$2
bundle=$(cd "$(dirname "$exe")/../.." && pwd)
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.logo
trap 'end_process "$app" "the app" || exit 1; end_own_app "$simmac" || exit 1' EXIT
# The app's windows at the normal level: the board has no title.
board_open() { "$simmac" windows | awk '$2 == "layer" && $3 == 0 && $6 == "Orvelline" && !/Settings/' | grep -q .; }
settings_open() { "$simmac" windows | grep -q 'Orvelline Settings'; }
open_board() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Open the bar panel…' || return 1
  "$simmac" menu pick "Open the bar panel…" >/dev/null
}
wait_for 240 on_bar || fail "the app did not start"
launch_settled
wait_for 30 open_board || fail "the logo menu has no Open the bar panel… row"
wait_for 30 board_open || fail "the board did not open"
settings_open && fail "Settings was open before the update"
# The updater marks the quit for its relaunch before it quits the app.
"$simmac" defaults write com.zentrova.orvelline QVUpdateJustUpdatedTo string 0.1.0 || fail "no mark"
"$simmac" quit com.zentrova.orvelline >/dev/null || fail "the app could not be asked to quit"
wait_for 60 process_ended "$app" || fail "the app did not quit"
end_process "$app" "the app" || fail "the app did not end"
app=
# The relaunch in front, as the updater's `open` makes it.
"$simmac" open "$bundle" >/dev/null || fail "the app could not be opened again"
wait_for 240 on_bar || fail "the app did not start again"
wait_for 60 board_open || fail "the board that was open did not come back: $("$simmac" windows)"
settings_open && fail "Settings, closed before the update, came back"
echo PASS
