#!/bin/bash
# bucket_selftest.sh SIMMAC EXE PRESET fresh|untouched: on a simulated Mac
# set to PRESET ("default" leaves it as it starts), --bucket-selftest exits 0
# with "ALL CHECKS PASSED". "untouched" first gives the person a plan and a
# seen-apps record, and requires the person's files, the simulated Mac's and
# its bar byte-identical after the run (curtain_state_untouched.sh).
simmac=$1; exe=$2; preset=$3; mode=$4
here=$(dirname "$0")
presetArgs=()
[ "$preset" = default ] || presetArgs=(--preset "$preset")
if [ "$mode" = untouched ]; then
  support="$HOME/Library/Application Support/Orvelline"
  mkdir -p "$support"
  printf '%s' '{"show":["com.apple.Safari-Item-0"],"hide":["special.AllOtherItems"],"alwaysHide":["com.apple.Music-Item-0"],"source":"Edited here","importedAt":""}' \
    > "$support/icon-plan.json"
  printf '%s' '{"firstSeen":{"com.apple.finder":1700000000},"adopted":true}' > "$support/seen-apps.json"
  exec "$here/curtain_state_untouched.sh" "$simmac" "$exe" "${presetArgs[@]}" --bucket-selftest
fi
"$simmac" show >/dev/null || exit 1
[ "$preset" = default ] || "$simmac" preset "$preset" >/dev/null || { echo "FAIL: preset $preset"; exit 1; }
exec "$here/expect.sh" 0 "ALL CHECKS PASSED" -- "$exe" --bucket-selftest
