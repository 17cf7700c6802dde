#!/bin/bash
# account_pane_follows.sh SIMMAC EXE: the open Account pane follows the
# account. A sign-in the person refuses in the browser ends with the
# service's words in the pane and holds nothing back: with a keyring token
# there, the next activation hands the sign-in over and the open pane turns
# signed in by itself; the service's own code reads as what to do.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
"$simmac" defaults write com.zentrova.orvelline batteryEnabled bool false || exit 1
"$simmac" defaults write com.zentrova.orvelline weatherEnabled bool false || exit 1
. "$(dirname "$0")/lib.sh"
own_item_run "$simmac" "$exe" orvelline.logo
lists() { "$simmac" controls | grep -q -- "$1"; }
open_settings() {
  "$simmac" click-item com.zentrova.orvelline orvelline.logo --right >/dev/null || return 1
  "$simmac" menu | grep -q 'Settings…' || return 1
  "$simmac" menu pick "Settings…" >/dev/null
}
sign_in_tab() { "$simmac" browser | grep -q 'Sign in to Zentrova'; }
handed_off() { "$simmac" internet log | grep -q 'POST https://accounts.zentrova.com/native/handoff'; }
signed_in() { lists 'button  *"Sign Out"' && lists '"ada@example.com"'; }
# The app comes to the front again (another app was in front meanwhile).
activate() {
  "$simmac" front com.apple.finder >/dev/null 2>&1
  "$simmac" front com.zentrova.orvelline >/dev/null
}

wait_for 240 on_bar || fail "the app did not start"
wait_for 30 open_settings || fail "no Settings… row"
wait_for 30 lists 'row  *"Account"' || fail "no Account row"
"$simmac" press "Account" --role row >/dev/null || fail "the Account row could not be pressed"
wait_for 30 lists 'button  *"Sign In…"' || { "$simmac" controls; fail "no Sign In… button"; }

# The service's code alone is shown as a sentence.
printf '{"error":"invalid_grant"}' > "$TMPDIR/invalid_grant.json"
"$simmac" account next /native/token 400 "$TMPDIR/invalid_grant.json" >/dev/null || fail "no scripted answer"
"$simmac" press "Sign In…" >/dev/null || fail "Sign In… could not be pressed"
wait_for 60 sign_in_tab || { "$simmac" browser; fail "no sign-in tab"; }
"$simmac" browser sign-in >/dev/null || fail "the page did not hand the code back"
wait_for 30 lists '"The sign-in code was refused. Choose Sign In… again."' || { "$simmac" controls; fail "no sentence for the refused code"; }
lists '"invalid_grant"' && fail "the bare code is shown"

# Refused in the browser: the pane says so and the attempt is over.
"$simmac" press "Sign In…" >/dev/null || fail "Sign In… could not be pressed again"
wait_for 60 sign_in_tab || { "$simmac" browser; fail "no second sign-in tab"; }
"$simmac" browser deny >/dev/null || fail "the page did not take the refusal"
wait_for 30 lists '"The user said no"' || { "$simmac" controls; fail "the refusal is not shown"; }

# A keyring token from another of the maker's apps: the next activation
# hands the sign-in over, and the open pane shows it.
"$simmac" account keyring put ada@example.com >/dev/null || fail "no keyring token"
activate
wait_for 60 handed_off || { "$simmac" internet log; fail "no hand-off after the refused sign-in"; }
wait_for 30 signed_in || { "$simmac" controls; fail "the open pane did not turn signed in"; }
lists '"Opening the sign-in window…"' && fail "the pane still says it opens a sign-in"
echo PASS
