#!/bin/bash
# divider_launch_once.sh SIMMAC EXE: a launch on a bar where everything fits
# places each own item once. Every x the divider takes from the launch to
# 40 s after it is recorded; once the bar is whole, it keeps
# one value (no placement check, rebuild or spacing change moves it later).
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
divider_fixture "$simmac" noclock || exit 1
"$exe" >"$TMPDIR/app.log" 2>&1 &
app=$!
start=$(date +%s)
trap 'end_check_app || exit 1' EXIT
fail() { echo "FAIL: $1"; echo "divider x seen: $seen"; "$simmac" show; cat "$TMPDIR/app.log"; exit 1; }

# One reading: the divider's x, and whether the bar is whole yet: every own
# item on it, and Control Center's items back (the launch's spacing restarts
# Control Center before the own items are made).
reading() {
  "$simmac" show | awk '
    { for (i = 4; i <= 6; ++i) if ($i ~ /^orvelline\./) { name[$i] = $1; width[$i] = $2 } }
    / Control Center +Battery / { center = 1 }
    END {
      if (!("orvelline.hide.separator" in name)) { print "none"; exit }
      all = center && width["orvelline.hide.separator"] == "8.0"
      split("orvelline.logo orvelline.hide.toggle", own, " ")
      for (k in own) all = all && (own[k] in name)
      print name["orvelline.hide.separator"], (all ? "all" : "some")
    }'
}

seen= settled=
record() {
  read -r x all <<<"$(reading)"
  [ "$x" = none ] || case " $seen " in *" $x "*) ;; *) seen="$seen $x" ;; esac
  if [ -z "$settled" ]; then
    [ "$all" = all ] && settled=$x
  elif [ "$x" != "$settled" ]; then
    fail "the divider moved by itself from $settled to $x, $(( $(date +%s) - start )) s after the launch"
  fi
  return 0
}
each_second $(( start + 40 - $(date +%s) )) record
[ -n "$settled" ] || fail "the own items never all reached the bar"
echo "divider x seen:$seen; settled at $settled"
echo PASS
