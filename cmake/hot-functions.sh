#!/usr/bin/env bash
# hot-functions.sh [BUILD FOLDER] [ROUNDS]: records which of the app's
# functions run, and writes them to cmake/hot-functions.txt, the order the
# app's link lays its code out in (Orvelline/CMakeLists.txt). Runs the app
# under callgrind on a scratch simulated Mac twice: with the default items
# (launch, curtain clicks, remote verbs, display, power and screen-sharing
# changes with four rules firing, a minute at rest) and with every item on,
# each dropdown opened and closed every round. Needs valgrind. Record again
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

# record MODE: one run under callgrind, its profile in $work/MODE.out.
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
  if [ "$mode" = every ]; then
    for item in $items; do "$simmac" defaults write "$bundle" "${item}Enabled" bool true > /dev/null; done
  fi
  valgrind --tool=callgrind --callgrind-out-file="$work/$mode.out" --demangle=no --compress-strings=no \
    --compress-pos=no --dump-instr=no --dump-line=no "$exe" > "$scratch/app.log" 2>&1 &
  app=$!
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
    if [ "$mode" = every ]; then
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
  kill "$app"
  wait "$app" || true
  app=
}
record every
record default

# The app's own functions, those the default items run first, then those
# only the other items run, so that an app with the default items touches
# the fewest pages; without callgrind's recursion marks ('2) and unnamed
# addresses.
awk '/^ob=/ { own = ($0 ~ /\/orvelline$/) } /^fn=/ && own { n = substr($0, 4); sub(/\047[0-9]+$/, "", n)
     if (n !~ /^0x/ && !(n in seen)) { seen[n] = 1; print n } }' "$work/default.out" "$work/every.out" \
  > "$root/cmake/hot-functions.txt"
echo "$(wc -l < "$root/cmake/hot-functions.txt") functions written to cmake/hot-functions.txt"
