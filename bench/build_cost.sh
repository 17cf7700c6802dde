#!/usr/bin/env bash
# build_cost.sh [SCRATCH FOLDER] [JOBS]: what the README's test command costs
# on a clean build folder. First a clean build of the test configuration
# (RelWithDebInfo, sanitizers, warnings as errors, benchmarks and test hooks on) with ccache
# off, then scripts/test.sh on that folder (its build step finds nothing left
# to do, so the two together are the whole command). Prints the build's CPU
# time (user + system of every compiler and linker run) per 1,000 lines of
# source and tests, the build and test CPU-minutes, the 15 tests that cost
# the most CPU, and the whole command's wall time. The scratch folder is
# removed afterwards unless given. Run by hand; CPU time, not wall time, is
# the figure to compare on a shared machine.
#   ORV_COST_BUILD_ONLY=1   the build figures alone, no test run
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${2:-$(nproc)}
if [ -n "${1:-}" ]; then
  scratch=$1
  rm -rf "$scratch"
else
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch" "$scratch".*' EXIT
fi

count() { find "$@" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) -print0 |
          xargs -0 cat | wc -l; }
cd "$root"
source_lines=$(count platform Orvelline QVMenuKit tools)
test_lines=$(count tests)

TIMEFORMAT='%R %U %S'
{ time {
    CCACHE_DISABLE=1 cmake -S "$root" -B "$scratch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORV_SANITIZE=ON -DORV_BENCH=ON -DORV_WERROR=ON -DORV_TEST_HOOKS=ON > "$scratch.configure.log" &&
    CCACHE_DISABLE=1 cmake --build "$scratch" -j "$jobs" > "$scratch.build.log"; } ; } 2> "$scratch.time" ||
  { echo "the build failed: see $scratch.build.log"; exit 1; }
read -r build_wall build_user build_sys < "$scratch.time"

awk -v s="$source_lines" -v t="$test_lines" -v u="$build_user" -v y="$build_sys" -v w="$build_wall" -v j="$jobs" 'BEGIN {
  cpu = (u + y) / 60
  printf "lines: %d of source, %d of tests, %d in all\n", s, t, s + t
  printf "clean build: %.1f CPU-minutes (user %.0f s, system %.0f s), %.1f minutes on %d jobs\n", cpu, u, y, w / 60, j
  printf "CPU-minutes per 1,000 lines: %.3f\n", cpu / ((s + t) / 1000)
}'
[ -n "${ORV_COST_BUILD_ONLY:-}" ] && exit 0

# The test command itself; every test adds its CPU time to the log (the test
# main and tests/support/isolated.sh write it).
cpu_log="$scratch.cpu"
: > "$cpu_log"
{ time ORV_TEST_BUILD="$scratch" ORV_TEST_CPU_LOG="$cpu_log" CCACHE_DISABLE=1 \
    bash "$root/scripts/test.sh" > "$scratch.test.log" 2>&1; } 2> "$scratch.time"
code=$?
read -r test_wall test_user test_sys < "$scratch.time"

awk -v bu="$build_user" -v by="$build_sys" -v bw="$build_wall" \
    -v tu="$test_user" -v ty="$test_sys" -v tw="$test_wall" -v code="$code" 'BEGIN {
  build = (bu + by) / 60; test = (tu + ty) / 60
  printf "build: %.1f CPU-minutes; tests: %.1f CPU-minutes; whole command: %.1f CPU-minutes\n", build, test, build + test
  printf "wall time of the whole command: %.1f minutes (build %.1f, tests %.1f)\n", (bw + tw) / 60, bw / 60, tw / 60
  printf "test command ended with %d\n", code
}'
grep -E '^[0-9]+% tests passed|tests failed out of' "$scratch.test.log" || true
echo "the 15 tests that cost the most CPU (seconds, user + system):"
sort -t$'\t' -k1,1 -rn "$cpu_log" | head -15 | awk -F'\t' '{ printf "  %7.1f  %s\n", $1, $2 }'
awk -F'\t' '$1 > 60 { n++ } END { printf "tests over 60 CPU-seconds: %d of %d measured\n", n, NR }' "$cpu_log"
[ "$code" = 0 ] || { echo "failures: see $scratch.test.log"; grep -A30 'The following tests FAILED' "$scratch.test.log"; }
exit "$code"
