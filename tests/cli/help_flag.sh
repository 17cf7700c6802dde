#!/bin/sh
# help_flag.sh EXE: --help and -h list every flag, one line each, end with 0
# and leave the person's support folder as it was (none made).
exe=$1
support="$HOME/Library/Application Support/Orvelline"
fail() { echo "FAIL: $*"; exit 1; }
for flag in -h --help; do
  out=$("$exe" "$flag" 2>&1); code=$?
  [ "$code" = 0 ] || fail "$flag exited $code: $out"
  for line in "  --help, -h  this list" "  --battery-panel-shot <the folder to write the pictures in>" \
              "  --parse-rule <a rule sentence, in quotes>" "  --remote [arguments...]" "  --selftest"; do
    printf '%s\n' "$out" | grep -qxF -- "$line" || fail "$flag lacks the line '$line': $out"
  done
  [ "$(printf '%s\n' "$out" | grep -c -- '^  --battery-panel-shot ')" = 1 ] || fail "$flag lists a flag twice"
  [ -e "$support" ] && fail "$flag made $support"
done
echo PASS
