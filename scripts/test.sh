#!/usr/bin/env bash
# Sets everything up, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; any sanitizer report fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="${ORV_TEST_BUILD:-$root/build-test}"
jobs=$(nproc)
# The benchmarks are compiled, never run: a change that breaks one fails here.
# The test-Mac hooks are built in, so their tests run.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=ON -DORV_BENCH=ON -DORV_WERROR=ON -DORV_TEST_HOOKS=ON
cmake --build "$build" -j "$jobs"
# Twelve frames of each allocation's stack are kept for reports, not thirty:
# what is found is the same, and storing the deeper stacks was a tenth of
# the suite's CPU. A test binary run by hand keeps the deeper ones.
# The runtime's dynamic-TLS tracking (GCC up to 13) takes a block at page
# offset 16 for an old glibc header and hands the leak check a bogus range:
# now and then a process that passed died in the check at exit ("Tracer
# caught signal 11"). The blocks are heap memory, scanned as such without it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:malloc_context_size=12:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One test per core: a test's own processes and threads already keep more
# than one busy, and twice as many at once made each test slower and the
# whole run cost more CPU (memory reclaimed under pressure, caches shared).
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300
