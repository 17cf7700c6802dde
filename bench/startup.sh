#!/usr/bin/env bash
# startup.sh [BUILD FOLDER] [RUNS]: wall time of command-line runs, each set
# against a bare C++ executable from the same build (bench_bare), runs taken
# in turn so that a drifting machine moves all of them alike. Prints the
# median of each and its ratio to the bare executable. Run by hand; a
# Release build (scripts/run.sh's) gives the figures people see, the test
# build adds the sanitizers' own start-up to every one of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-41}
exe="$build/Orvelline.app/Contents/MacOS/orvelline"
bare="$build/bench/bench_bare"
[ -x "$exe" ] && [ -x "$bare" ] || { echo "build orvelline_exe and bench_bare in $build first" >&2; exit 1; }

# A scratch person and machine: nothing here touches live state.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" ORV_SIMMAC="$scratch/simmac" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$ORV_SIMMAC" "$TMPDIR"

names=("bare executable" "--bogus (unknown flag)" "--events" "--separator-sheet (draws)"
  "--layout-sync-selftest" "--realize-retry-selftest" "--settings-selftest" "--settings-render (every pane)")
commands=("$bare x" "$exe --bogus" "$exe --events" "$exe --separator-sheet $TMPDIR/sheet.png"
  "$exe --layout-sync-selftest" "$exe --realize-retry-selftest" "$exe --settings-selftest"
  "$exe --settings-render $TMPDIR/renders")
declare -A times

for ((r = 0; r < runs + 1; ++r)); do
  for i in "${!commands[@]}"; do
    read -ra cmd <<< "${commands[$i]}"
    start=$EPOCHREALTIME
    "${cmd[@]}" > /dev/null 2>&1 || true
    end=$EPOCHREALTIME
    # The first round warms the caches and is not counted.
    ((r == 0)) || times[$i]+="$(( (${end/./} - ${start/./}) )) "
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
base=$(median <<< "${times[0]}")
printf '%-28s %12s %10s\n' "run ($runs each)" "median ms" "x bare"
for i in "${!commands[@]}"; do
  m=$(median <<< "${times[$i]}")
  awk -v n="${names[$i]}" -v m="$m" -v b="$base" 'BEGIN { printf "%-28s %12.2f %10.2f\n", n, m / 1000, m / b }'
done
