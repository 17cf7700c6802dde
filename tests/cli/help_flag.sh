#!/bin/sh
# help_flag.sh EXE: --help and -h list every flag once, one line each (the
# flag, the value it takes, what it does), end with 0 and leave the person's
# support folder as it was (none made).
exe=$1
support="$HOME/Library/Application Support/Orvelline"
fail() { echo "FAIL: $*"; exit 1; }
for flag in -h --help; do
  out=$("$exe" "$flag" 2>&1); code=$?
  [ "$code" = 0 ] || fail "$flag exited $code: $out"
  for line in "  --help, -h  lists the flags" \
              "  --battery-panel-shot <the folder to write the pictures in>  draws the battery dropdown" \
              "  --parse-rule <a rule sentence, in quotes>  prints the rule a sentence makes, as JSON (first argument only)" \
              "  --wifi-save-password <the network's name>  keeps the password read from standard input for a network" \
              "  --settings-render [folder]  draws every Settings pane" \
              "  --startup [status|on|off|repair]  shows or changes whether the app opens at login"; do
    printf '%s\n' "$out" | grep -qxF -- "$line" || fail "$flag lacks the line '$line': $out"
  done
  flags=$(printf '%s\n' "$out" | sed -n '/The flags:$/,$p' | tail -n +3)
  # Each line: a flag, its value in <> (needed) or [] (may be left out), two spaces, what it does.
  odd=$(printf '%s\n' "$flags" | grep -vE '^  --[a-z0-9-]+( <[^<>]+>| \[[^][]+\])?  [a-z]')
  [ -z "$odd" ] || fail "$flag lists lines that are not one flag with what it does: $odd"
  twice=$(printf '%s\n' "$flags" | awk '{ print $1 }' | sort | uniq -d)
  [ -z "$twice" ] || fail "$flag lists a flag twice: $twice"
  printf '%s\n' "$flags" | grep -qF '[value' && fail "$flag shows a value without saying what it is"
  [ "$(printf '%s\n' "$flags" | wc -l)" -gt 90 ] || fail "$flag lists too few flags: $flags"
  [ -e "$support" ] && fail "$flag made $support"
done
echo PASS
