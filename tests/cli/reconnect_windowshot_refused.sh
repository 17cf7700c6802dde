#!/bin/sh
# reconnect_windowshot_refused.sh ORVELLINE: an ordinary simulated Mac is no
# capture machine, so the reconnect windowshot is refused (exit 9) with the
# gate's sentence on standard error and draws nothing.
exe=$1
shots="${TMPDIR:-/tmp}/reconnect-shots"
err=$("$exe" --reconnect-windowshot "$shots" 2>&1 >/dev/null); code=$?
[ "$code" = 9 ] || { echo "FAIL: exit code $code, wanted 9"; echo "$err"; exit 1; }
printf '%s\n' "$err" | grep -q '^capture refused: ' || { echo "FAIL: no refusal line"; echo "$err"; exit 1; }
[ ! -e "$shots" ] || { echo "FAIL: the refused run wrote $shots"; exit 1; }
echo PASS
