#!/bin/bash
# wizard_revoked_screen.sh SIMMAC EXE: an installed copy holding
# Accessibility and Screen Recording; the person opens the permission window
# from Settings ("Review…"), where Screen Recording is ticked, then switches
# it off in System Settings. macOS reads that grant once per process, so
# the row says a reopen shows the change and offers it, also after Done and
# Review… again; "Quit and Reopen" starts a new copy, whose window asks for
# Screen Recording again.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_lib.sh"
"$simmac" grant ScreenCapture com.zentrova.orvelline >/dev/null || exit 1
note="Turned off in System Settings. Orvelline sees the change once it reopens."
fail() {
  echo "FAIL: $1"
  "$simmac" windows | awk '$2 == "layer" && $3 != 25'
  controls
  grep QVPermissionWizard "$log" 2>/dev/null | tail -20
  exit 1
}
# The checklist is up and the Screen Recording row is ticked (it has no button).
screen_ticked() { c=$(controls) && grep -qF 'Open Location Settings' <<<"$c" &&
  ! grep -qF 'Open Screen Recording Settings' <<<"$c" && ! grep -qF 'Quit and Reopen' <<<"$c"; }
screen_offers_reopen() { c=$(controls) && grep -qF "$note" <<<"$c" && grep -qF 'Quit and Reopen' <<<"$c" &&
  ! grep -qF 'Open Screen Recording Settings' <<<"$c"; }
screen_asks() { c=$(controls) && grep -qF 'Open Screen Recording Settings' <<<"$c" && ! grep -qF "$note" <<<"$c" &&
  ! grep -qF 'Quit and Reopen' <<<"$c"; }

open_copy
review
wait_for 60 screen_ticked || fail "Screen Recording is not ticked while held"

"$simmac" revoke ScreenCapture com.zentrova.orvelline >/dev/null || fail "revoke refused"
wait_for 30 screen_offers_reopen || fail "the row does not say that a reopen shows the revocation"
press_in_wizard "Done" || fail "no Done"
wait_for 30 wizard_gone || fail "Done left the permission window open"
review
wait_for 30 screen_offers_reopen || fail "opened again, the row does not offer the reopen"

press_in_wizard "Quit and Reopen" || fail "no Quit and Reopen"
wait_for 120 restarted || fail "Quit and Reopen did not start a new copy"
app=$now
wait_for 120 logo_on_bar || fail "the reopened app did not come to the bar"
wizard_open || review
wait_for 30 screen_asks || fail "the reopened copy does not ask for Screen Recording"
echo PASS
