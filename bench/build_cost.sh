#!/usr/bin/env bash
# build_cost.sh [SCRATCH FOLDER] [JOBS]: a clean build of the test
# configuration (RelWithDebInfo, sanitizers, warnings as errors, benchmarks
# on) with ccache off, in a scratch folder that is removed afterwards unless
# given. Prints the build's CPU time (user + system of every compiler and
# linker run) per 1,000 lines of source and tests. Run by hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${2:-$(nproc)}
if [ -n "${1:-}" ]; then
  scratch=$1
  rm -rf "$scratch"
else
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
fi

count() { find "$@" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) -print0 |
          xargs -0 cat | wc -l; }
cd "$root"
source_lines=$(count platform Orvelline QVMenuKit tools)
test_lines=$(count tests)

export CCACHE_DISABLE=1
cmake -S "$root" -B "$scratch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORV_SANITIZE=ON -DORV_BENCH=ON -DORV_WERROR=ON > "$scratch.configure.log"
TIMEFORMAT='%R %U %S'
{ time cmake --build "$scratch" -j "$jobs" > "$scratch.build.log"; } 2> "$scratch.time"
read -r wall user sys < "$scratch.time"
rm -f "$scratch.configure.log" "$scratch.build.log" "$scratch.time"

awk -v s="$source_lines" -v t="$test_lines" -v u="$user" -v y="$sys" -v w="$wall" -v j="$jobs" 'BEGIN {
  cpu = (u + y) / 60
  printf "lines: %d of source, %d of tests, %d in all\n", s, t, s + t
  printf "clean build: %.1f CPU-minutes (user %.0f s, system %.0f s), %.1f minutes on %d jobs\n", cpu, u, y, w / 60, j
  printf "CPU-minutes per 1,000 lines: %.3f\n", cpu / ((s + t) / 1000)
}'
