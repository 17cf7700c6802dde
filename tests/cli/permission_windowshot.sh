#!/bin/sh
# permission_windowshot.sh EXE: the window shots of both styles (frame
# counts, verdicts, exit codes, a folder that cannot be made), and the two
# demos' refusals.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
shots="$HOME/shots"
out=$("$exe" --permission-windowshot "$shots" 2>&1); code=$?
[ "$code" = 0 ] || fail "checklist shots exited $code: $out"
printf '%s\n' "$out" | grep -q '^windowshot: 14 frames at 660x[0-9/]* (+6 drag-panel frames)$' || fail "no count line: $out"
[ "$(ls "$shots" | wc -l)" = 14 ] || fail "not 14 files: $(ls "$shots")"
printf '%s\n' "$out" | grep -qxF "wrote $shots/window-checklist-next-light.png  fits (plain stack chosen)" || fail "no verdict: $out"
printf '%s\n' "$out" | grep -qxF "wrote $shots/companion-granted-dark.png" || fail "no companion frame: $out"
[ "$(stat -c %a "$shots")" = 700 ] || fail "the folder is not 0700"

out=$(QV_PERMISSION_WIZARD_STYLE=stepper QV_WINDOWSHOT_HEIGHT=500 "$exe" --permission-windowshot "$HOME/low" 2>&1); code=$?
[ "$code" = 1 ] || fail "a 500pt stepper exited $code"
printf '%s\n' "$out" | grep -q '^windowshot: 28 frames at 660x500 ' || fail "no 28-frame line: $out"
[ "$(printf '%s\n' "$out" | grep -c 'CLIPPED by 60pt (window below the 560pt minimum)$')" = 22 ] || fail "not every frame clipped: $out"
printf '%s\n' "$out" | grep -q '^windowshot: content runs past the fold on summary-dark, ' || fail "no fold line: $out"

: > "$HOME/afile"
out=$("$exe" --permission-windowshot "$HOME/afile/sub" 2>&1); code=$?
[ "$code" = 1 ] || fail "an impossible folder exited $code"
printf '%s\n' "$out" | grep -q "^NOT WRITTEN $HOME/afile/sub/window-checklist-first-dark.png: " || fail "no NOT WRITTEN line: $out"
printf '%s\n' "$out" | grep -q '^windowshot: NOT MEASURED, 0 of 14 frames$' || fail "no NOT MEASURED count: $out"

out=$(env -u QV_DRAG_DEMO "$exe" --permission-lint --drag-demo 2>/dev/null); code=$?
[ "$code" = 9 ] || fail "the ungated drag demo exited $code"
printf '%s\n' "$out" | grep -q '^{"refused":"needs QV_DRAG_DEMO=1 and 120 s with nobody at this Mac","idle_s":[0-9]*}$' || fail "refusal: $out"
out=$("$exe" --permission-lint --checklist-demo 2>/dev/null); code=$?
[ "$code" = 9 ] || fail "the checklist demo on a physical model exited $code"
printf '%s\n' "$out" | grep -q '^{"refused":"--checklist-demo runs only in a test Mac","hw_model":"' || fail "refusal: $out"
echo PASS
