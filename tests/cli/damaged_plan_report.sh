#!/bin/sh
# The divider report and a command-line --place-divider name a damaged saved
# plan and leave the file in place: only the running app keeps it aside.
set -u
exe=$1
support="$HOME/Library/Application Support/Orvelline"
mkdir -p "$support" && chmod 700 "$support"
printf '{"show": [1, 2' > "$support/icon-plan.json"
out=$("$exe" --divider-report 2>/dev/null)
fail() { echo "FAIL: $1"; echo "$out"; exit 1; }
unchanged() {
    [ "$(cat "$support/icon-plan.json")" = '{"show": [1, 2' ] || fail "the live plan was moved or changed"
    ls "$support" | grep -q 'icon-plan.json.damaged-' && fail "a command-line run moved the live plan aside"
}
printf '%s\n' "$out" | grep -qF "plan:   DAMAGED: icon-plan.json could not be read" || fail "no damaged-plan line"
printf '%s\n' "$out" | grep -qF "REFUSED: The saved plan is damaged" || fail "no damaged-plan refusal"
printf '%s\n' "$out" | grep -qF "No arrangement imported yet" && fail "called a damaged plan missing"
unchanged
out=$("$exe" --place-divider 2>/dev/null); code=$?
[ "$code" = 1 ] || fail "--place-divider on a damaged plan ended $code"
[ "$out" = "The saved plan is damaged, so there is nothing to aim for." ] || fail "--place-divider did not name the damaged plan"
unchanged
echo PASS
