#!/bin/sh
# The general self test leaves nothing behind: no probe in the support
# folder, no statistics file there, no scratch folder in the temporary folder.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
"$exe" --selftest >/dev/null 2>&1 || fail "--selftest failed"
left=$(find "$HOME" "$TMPDIR" \( -name '.selftest-probe' -o -name 'usage-stats.json*' -o -name 'orvelline-selftest-*' \) -print)
[ -z "$left" ] || fail "left behind: $left"
echo PASS
