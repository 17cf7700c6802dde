#!/usr/bin/env bash
# hot-functions.sh [BUILD FOLDER] [ROUNDS]: records which of the app's
# functions run, and writes them to cmake/hot-functions.txt, the order the
# app's link lays its code out in (Orvelline/CMakeLists.txt). Runs the app
# under callgrind on a scratch simulated Mac twice: with the default items
# (launch, curtain clicks, remote verbs, display, power and screen-sharing
# changes with four rules firing, a minute at rest) and with every item on,
# each dropdown opened and closed every round. Then, where perf is at hand,
# once more at full speed with every item on, adding each function whose
# first instruction faulted (steps that wait on time run otherwise than under
# callgrind's slow run). Needs valgrind. Record again
# after large changes to what runs: a function missing from the list still
# runs, its page is just mapped apart from the others.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-dev}" && pwd)
rounds=${2:-6}
exe="$build/Orvelline.app/Contents/MacOS/orvelline"
simmac="$build/bin/simmac"
[ -x "$exe" ] && [ -x "$simmac" ] || { echo "build orvelline and simmac in $build first" >&2; exit 1; }
command -v valgrind > /dev/null || { echo "valgrind is needed" >&2; exit 1; }

work=$(mktemp -d)
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
bundle=com.zentrova.orvelline
items="clock weather battery metrics bluetooth wifi"

# record MODE: one run under callgrind, its profile in $work/MODE.out; for
# "faults" every item on at full speed, its page faults in $work/faults.data.
record() {
  local mode=$1 scratch="$work/$1"
  export HOME="$scratch/home" ORV_SIMMAC="$scratch/simmac"
  unset TMPDIR
  mkdir -p "$HOME/Library/Application Support/Orvelline"
  chmod 700 "$HOME"
  "$simmac" preset desk > /dev/null
  printf '[%s,%s,%s,%s]\n' \
    "$("$exe" --parse-rule "Put the icons away whenever I'm sharing my screen")" \
    "$("$exe" --parse-rule "Hide the clock when on battery")" \
    "$("$exe" --parse-rule "Show the battery when on battery")" \
    "$("$exe" --parse-rule "Show metrics when CPU stays above 80% for 60 seconds")" \
    > "$HOME/Library/Application Support/Orvelline/rules.json"
  if [ "$mode" != default ]; then
    for item in $items; do "$simmac" defaults write "$bundle" "${item}Enabled" bool true > /dev/null; done
  fi
  if [ "$mode" = faults ]; then
    "$exe" > "$scratch/app.log" 2>&1 &
    app=$!
    perf record -q -e page-faults -c 1 -d -p "$app" -o "$work/faults.data" > /dev/null 2>&1 &
    perf=$!
  else
    valgrind --tool=callgrind --callgrind-out-file="$work/$mode.out" --demangle=no --compress-strings=no \
      --compress-pos=no --dump-instr=no --dump-line=no "$exe" > "$scratch/app.log" 2>&1 &
    app=$!
  fi
  for _ in $(seq 1200); do
    "$simmac" show 2>/dev/null | grep -q 'orvelline.logo' && break
    sleep 0.25
  done
  "$simmac" show | grep -q 'orvelline.logo' || { echo "the app put no logo on the bar" >&2; exit 1; }
  sleep 20
  for _ in $(seq 20); do "$simmac" click-item "$bundle" orvelline.logo > /dev/null 2>&1 || true; done
  for round in $(seq 0 $(( rounds - 1 ))); do
    "$simmac" click-item "$bundle" orvelline.logo > /dev/null 2>&1 || true
    for verb in collapse expand census readouts; do "$exe" --remote "$verb" > /dev/null 2>&1 || true; done
    if [ "$mode" != default ]; then
      for item in $items; do
        # Under callgrind a dropdown takes seconds to open.
        "$simmac" click-item "$bundle" "orvelline.$item" > /dev/null 2>&1 || true
        sleep 3
        "$simmac" click-item "$bundle" "orvelline.$item" > /dev/null 2>&1 || true
        sleep 1
      done
    fi
    case $(( round % 6 )) in
      0) "$simmac" screenshare on > /dev/null ;;
      1) "$simmac" power sources battery > /dev/null; "$simmac" power battery 40 draining > /dev/null ;;
      2) "$simmac" preset clamshell > /dev/null ;;
      3) "$simmac" screenshare off > /dev/null ;;
      4) "$simmac" power sources ac > /dev/null; "$simmac" power battery 80 charging > /dev/null ;;
      5) "$simmac" preset desk > /dev/null ;;
    esac
    sleep 5
  done
  sleep 70 # a minute at rest: the clock's ticks, the readouts
  [ "$mode" = faults ] && { kill -INT "$perf"; wait "$perf" || true; }
  kill "$app"
  wait "$app" || true
  app=
}
record every
record default
: > "$work/faults.txt"
if command -v perf > /dev/null; then
  record faults
  # Faults whose address lies in the page of the instruction that took them:
  # the function was entered there.
  perf script -i "$work/faults.data" --no-demangle -F addr,ip,sym,dso 2>/dev/null |
    awk '$3 ~ /MacOS\/orvelline\)$/ && $NF ~ /MacOS\/orvelline\)$/ && $5 !~ /^\[/ &&
         substr($1, 1, length($1) - 3) == substr($4, 1, length($4) - 3) { print $5 }' > "$work/faults.txt"
fi

# The app's own functions, those the default items run first, then those
# the full-speed run added, then those only the other items run, so that an
# app with the default items touches the fewest pages; without callgrind's
# recursion marks ('2) and unnamed addresses.
awk '/^ob=/ { own = ($0 ~ /\/orvelline$/) } /^fn=/ && own { n = substr($0, 4); sub(/\047[0-9]+$/, "", n)
     if (n !~ /^0x/) print n }' "$work/default.out" > "$work/default.txt"
awk '/^ob=/ { own = ($0 ~ /\/orvelline$/) } /^fn=/ && own { n = substr($0, 4); sub(/\047[0-9]+$/, "", n)
     if (n !~ /^0x/) print n }' "$work/every.out" > "$work/every.txt"
awk '!($0 in seen) { seen[$0] = 1; print }' "$work/default.txt" "$work/faults.txt" "$work/every.txt" \
  > "$root/cmake/hot-functions.txt"
echo "$(wc -l < "$root/cmake/hot-functions.txt") functions written to cmake/hot-functions.txt"
