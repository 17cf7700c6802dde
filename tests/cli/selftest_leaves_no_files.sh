#!/bin/sh
# selftest_leaves_no_files.sh EXE [RUN...]: each run (a flag and its
# arguments as one word, split on blanks; the general self test when none is
# given) leaves nothing behind: no probe in the support folder, no statistics
# file there, no scratch folder or scratch plan in the temporary folder.
exe=$1; shift
[ $# -gt 0 ] || set -- --selftest
fail() { echo "FAIL: $*"; exit 1; }
cd "$HOME" || fail "no HOME"
for run in "$@"; do
  # shellcheck disable=SC2086
  "$exe" $run >/dev/null 2>&1 || fail "$run failed"
done
left=$(find "$HOME" "${TMPDIR:-/tmp}" \( -name '.selftest-probe' -o -name 'usage-stats.json*' -o -name 'orvelline-selftest-*' \
  -o -name 'orvelline-plan-selftest-*' -o -name 'orvelline-cli-plan-*' \) -print 2>/dev/null)
[ -z "$left" ] || fail "left behind: $left"
echo PASS
