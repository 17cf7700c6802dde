#!/bin/sh
# permission_check.sh SIMMAC EXE: `--permission-check` without a terminal
# reads the app's own grants and follows `simmac grant` and `revoke`, also a
# grant that belongs to another copy of the app; it writes nothing.
simmac=$1; exe=$2
check() { setsid -w "$exe" --permission-check </dev/null 2>/dev/null; }
expect() {
  got=$(check); code=$?
  [ "$code" = 0 ] || { echo "FAIL: --permission-check exited $code ($1)"; exit 1; }
  [ "$got" = "$2" ] || { echo "FAIL: $1: got $got, wanted $2"; exit 1; }
}
expect "a fresh Mac" '{"accessibility":true,"location":false,"screen":true}'
"$simmac" revoke Accessibility com.zentrova.orvelline >/dev/null || exit 1
expect "Accessibility revoked" '{"accessibility":false,"location":false,"screen":true}'
"$simmac" grant Location com.zentrova.orvelline >/dev/null || exit 1
expect "Location granted" '{"accessibility":false,"location":true,"screen":true}'

# A grant bound to another copy (signed for another team): on in System
# Settings, not honoured here.
copy="$HOME/Other/Orvelline.app"
mkdir -p "$HOME/Other" && cp -R "$(dirname "$(dirname "$(dirname "$exe")")")" "$copy" || exit 1
"$simmac" codesign sign "$copy" --team Q7ZZQ3TNV5 >/dev/null || { echo "FAIL: signing the other copy"; exit 1; }
"$simmac" grant Accessibility com.zentrova.orvelline --copy "$copy" >/dev/null || { echo "FAIL: grant --copy"; exit 1; }
"$simmac" grants | grep -E '^Accessibility +com.zentrova.orvelline +allowed +copy: team:Q7ZZQ3TNV5' >/dev/null ||
  { echo "FAIL: simmac grants does not name the copy"; "$simmac" grants; exit 1; }
expect "a grant of another copy" '{"accessibility":false,"location":true,"screen":true}'

for f in "$HOME/.orvelline/permissions.json" "$HOME/.orvelline/permission-decisions.jsonl"; do
  [ ! -e "$f" ] || { echo "FAIL: the check wrote $f"; exit 1; }
done
"$simmac" defaults read com.zentrova.orvelline 2>/dev/null | grep -q glyphsValidated &&
  { echo "FAIL: the check stored glyphsValidated"; exit 1; }
echo PASS
