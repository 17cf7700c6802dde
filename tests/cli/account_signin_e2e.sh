#!/bin/bash
# account_signin_e2e.sh SIMMAC EXE: a person signs in from the Account pane:
# in the browser (no passkey on this Mac), and after signing out with a
# passkey the service verifies; a forged return changes nothing, and no code
# or token shows in the logs, the tab list or the pane.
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
signed_in() { lists '"ada@example.com"'; }
signed_out() { lists '"Not signed in"'; }
sign_in_tab() { "$simmac" browser | grep -q 'Sign in to Zentrova'; }
passkey_sheet() { "$simmac" windows | grep -q 'Sign in with a passkey'; }

wait_for 240 on_bar || fail "the app did not start"
wait_for 30 open_settings || fail "no Settings… row"
wait_for 30 lists 'row  *"Account"' || fail "no Account row"
"$simmac" press "Account" --role row >/dev/null || fail "the Account row could not be pressed"
wait_for 30 lists 'button  *"Sign In…"' || { "$simmac" controls; fail "no Sign In… button"; }

# No passkey here: the passkey fails at once and the browser takes over.
"$simmac" press "Sign In…" >/dev/null || fail "Sign In… could not be pressed"
wait_for 60 sign_in_tab || { "$simmac" browser; fail "no sign-in tab"; }
"$simmac" browser | grep -q 'callback=orvelline://auth&state=' || fail "the tab is not the authorize page: $("$simmac" browser)"
# A forged return while the attempt waits: nothing is exchanged.
"$simmac" open "orvelline://auth?state=WRONG&code=x" >/dev/null
"$simmac" browser sign-in >/dev/null || fail "the page did not hand the code back"
wait_for 60 signed_in || { "$simmac" controls; fail "the app did not sign in"; }
"$simmac" keychain | grep -c 'com.zentrova.orvelline.account' | grep -qx 3 || fail "not three items: $("$simmac" keychain)"
order=$("$simmac" internet log | grep -oE '(POST|GET) https://accounts.zentrova.com/native/(passkey/options|authorize|token)' | awk '{print $2}' | sed 's|.*/native/||' | tr '\n' ' ')
[ "$order" = "passkey/options authorize token " ] || fail "the requests: $order"
"$simmac" opened | grep -q 'orvelline://auth?state=.*&code=…$' || fail "the return is not shown with its code hidden: $("$simmac" opened)"

# A passkey: its sheet, then the approval signs in with no browser tab.
"$simmac" press "Sign Out" >/dev/null || fail "no Sign Out"
wait_for 30 signed_out || fail "the pane did not sign out"
"$simmac" passkey add ada@example.com >/dev/null || fail "no passkey made"
tabs=$("$simmac" browser | wc -l)
"$simmac" press "Sign In…" >/dev/null || fail "Sign In… could not be pressed again"
wait_for 60 passkey_sheet || { "$simmac" windows; fail "no passkey sheet"; }
"$simmac" passkey approve >/dev/null || fail "the passkey sheet did not take the approval"
wait_for 60 signed_in || { "$simmac" controls; fail "the passkey did not sign in"; }
[ "$("$simmac" browser | wc -l)" = "$tabs" ] || fail "a browser tab opened"
"$simmac" internet log | grep -q 'POST https://accounts.zentrova.com/native/passkey/token 200' || fail "no passkey token request"

# Cancelled: nothing stored, no browser.
"$simmac" press "Sign Out" >/dev/null
wait_for 30 signed_out || fail "the pane did not sign out again"
"$simmac" press "Sign In…" >/dev/null
wait_for 60 passkey_sheet || fail "no passkey sheet the second time"
"$simmac" passkey cancel >/dev/null || fail "the passkey sheet did not take the cancel"
gone() { ! passkey_sheet; }
wait_for 30 gone || fail "the passkey sheet stayed"
signed_out || fail "a cancelled passkey signed in"
[ "$("$simmac" browser | wc -l)" = "$tabs" ] || fail "a cancelled passkey opened the browser"

for f in "$ORV_SIMMAC"/log/*.log "$TMPDIR/app.log"; do
  grep -q 'account_token\|code=[A-Za-z0-9_-]\{20,\}' "$f" 2>/dev/null && fail "a code or token in $f"
done
echo PASS
