#!/bin/sh
# permission_lint.sh EXE: the lint's self tests pass with their summary lines
# (the stale-grant one second; its scratch ledger gone, the real ledgers untouched);
# the plain lint holds the product's three permissions to the bar (exit 0);
# another program's record at the grant record's path is a collision (exit 1).
exe=$1
mkdir -p "$HOME/.orvelline" && chmod 700 "$HOME/.orvelline"
printf '[1]' > "$HOME/.orvelline/stale-grant-restarts.json"
scratch="$HOME/scratch" && mkdir -p "$scratch" && chmod 700 "$scratch"
out=$(TMPDIR="$scratch" "$exe" --permission-lint --selftest 2>/dev/null); code=$?
[ "$code" = 0 ] || { echo "FAIL: --permission-lint --selftest exited $code"; echo "$out"; exit 1; }
[ "$(printf '%s\n' "$out" | sed -n 2p)" = "stale-grant selftest OK (1 control, 4 decoys, restart window, restart gate 1 control + 2 decoys, survival, successor script, record collision, recheck 1 control + 3 decoys, accessibility ask 5, shared ask 2, tool run 3, pane relaunch 4, stale-row hint 5)" ] ||
  { echo "FAIL: the stale-grant self test is not the second line"; echo "$out"; exit 1; }
[ "$(cat "$HOME/.orvelline/stale-grant-restarts.json")" = '[1]' ] && [ ! -e "$HOME/.orvelline/stale-grant-restarts.early.json" ] ||
  { echo "FAIL: the self test touched the real restart ledgers"; exit 1; }
[ -z "$(ls -A "$scratch")" ] || { echo "FAIL: the self test left its scratch ledger behind: $(ls -A "$scratch")"; exit 1; }
rm -f "$HOME/.orvelline/stale-grant-restarts.json"
for line in "permission-lint selftest OK (1 control clean, decoy caught by 5 rules)" \
  "drag helper selftest OK (4 panes, 2 decoys, dock 2, screen 1)" \
  "drag-companion adapter selftest OK (2 capable, 2 decoys)" \
  "permission survival selftest: OK (8 build-copy decoys refused, held once kept across 4 decoys, login clock, forced windows a to d, act hook gated)" \
  "checklist selftest OK (placement 4, style 1, height 3, steps 1, names 5, rows 3, ask 4)"; do
  printf '%s\n' "$out" | grep -qxF -- "$line" || { echo "FAIL: self test output lacks: $line"; echo "$out"; exit 1; }
done
out=$("$exe" --permission-lint 2>&1); code=$?
[ "$code" = 0 ] || { echo "FAIL: --permission-lint exited $code, wanted 0"; echo "$out"; exit 1; }
[ "$out" = "permission-lint: 3 permission(s) meet the bar" ] || { echo "FAIL: --permission-lint said: $out"; exit 1; }
[ ! -e "$HOME/.orvelline/permissions.json" ] || { echo "FAIL: the lint wrote the grant record"; exit 1; }

mkdir -p "$HOME/.orvelline" && printf '{"accessibilityCheckbox":true}' > "$HOME/.orvelline/permissions.json"
out=$("$exe" --permission-lint 2>/dev/null); code=$?
[ "$code" = 1 ] || { echo "FAIL: with a foreign record --permission-lint exited $code, wanted 1"; exit 1; }
printf '%s\n' "$out" | grep -qF "state-file-collision: $HOME/.orvelline/permissions.json is written by something other than this wizard" ||
  { echo "FAIL: no collision line: $out"; exit 1; }
[ "$(cat "$HOME/.orvelline/permissions.json")" = '{"accessibilityCheckbox":true}' ] ||
  { echo "FAIL: the lint changed the other program's file"; exit 1; }
echo PASS
