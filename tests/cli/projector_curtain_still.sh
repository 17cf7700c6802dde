#!/bin/bash
# projector_curtain_still.sh SIMMAC EXE: a projector extended beside the
# notched laptop and the rule "Put the icons away whenever I'm sharing my
# screen". From the launch through a mirror of 40 s and the minute after it
# ends, the divider's width, read every 0.2 s, changes only as the person's
# settings say: by the rule, or by the automatic close 15 s after the
# pointer left the bar, each change one event of that cause and each
# "closed" line of the automatic close a real close. The laptop's notch on
# an extended setup is no sign that the collapse hid the logo: no rescue
# runs and nothing is opened or closed by a rebuild.
simmac=$1; exe=$2
support="$HOME/Library/Application Support/Orvelline"
. "$(dirname "$0")/lib.sh"
projector_rule_fixture "$simmac" "$exe" || exit 1
"$exe" >>"$TMPDIR/app.log" 2>&1 & app=$!
trap 'end_check_app || exit 1' EXIT
events="$support/events.log"
widths="$TMPDIR/widths"
fail() { echo "FAIL: $1"; "$simmac" show; tail -n 80 "$events"; grep 'Orvelline:' "$TMPDIR/app.log" | tail -n 30; exit 1; }
divider_width() { "$simmac" show | awk '/ orvelline.hide.separator / { print $2; exit }'; }
# Every 0.2 s until the call is ended: one line per change of the width (a
# reading with no divider, the items made anew, is no change).
watch_width() {
  local last= now
  while :; do
    now=$(divider_width)
    if [ -n "$now" ] && [ "$now" != "$last" ]; then echo "$(date +%s.%N | cut -c1-14) $now" >> "$widths"; last=$now; fi
    sleep 0.2
  done
}
: > "$widths"
watch_width & watcher=$!
trap 'kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null; end_check_app || exit 1' EXIT
changes() { awk '{ print $2 }' "$widths" | tr '\n' ' '; }
is_width() { [ "$(tail -n 1 "$widths" | awk '{ print $2 }')" = "$1" ]; }

stage_events() { grep -E '  stage\.(opened|closed)  ' "$events" 2>/dev/null; }
# Each change of the width after the first reading is one stage event of the
# rule or of the automatic close, and there is no other.
judge() {
  local moved events_n unasked closes closed
  moved=$(( $(wc -l < "$widths") - 1 ))
  events_n=$(stage_events | wc -l)
  unasked=$(stage_events | grep -vE '  by (rule|auto close)$')
  [ -z "$unasked" ] || fail "$1: the curtain was moved unasked: $unasked; widths $(changes)"
  [ "$moved" -le "$events_n" ] || fail "$1: the width changed $moved times for $events_n stage events: $(changes)"
  closes=$(grep -c '  curtain\.autoClose  closed' "$events" 2>/dev/null)
  closed=$(stage_events | grep -c 'stage\.closed  by auto close')
  [ "$closes" = "$closed" ] || fail "$1: $closes automatic-close lines for $closed closes"
  ! grep -q '  collapse\.ateLogo' "$events" || fail "$1: a rescue ran for a logo the collapse did not hide"
}
wait_for 240 is_width 8.0 || fail "the curtain did not start open: $(changes)"
# The launch's own steps (placement checks, the layout pass, the automatic
# close) have their say.
sleep 60
judge "at the launch"
"$simmac" display mirror 2 1 >/dev/null || fail "mirror refused"
wait_for 240 is_width 10000.0 || fail "presenting did not collapse the curtain: $(changes)"
sleep 40
judge "while mirrored"
"$simmac" display mirror 2 none >/dev/null || fail "unmirror refused"
# The rule gives the curtain back as it was before (closed, when the
# automatic close had closed it), then the minute after.
sleep 60
judge "after the mirror ended"
echo PASS
