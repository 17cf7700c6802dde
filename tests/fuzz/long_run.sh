#!/usr/bin/env bash
# A long libFuzzer run of one target (a build made with -DORV_LIBFUZZER=ON,
# tests/fuzz/CMakeLists.txt), seeded with its seeds, its dictionary and its
# kept corpus (inputs up to 64 KB, as the ctest driver's); then the kept
# corpus is merged again: only inputs that reach code the seeds do not, each
# at most 4 KB, so that ctest stays quick.
#   tests/fuzz/long_run.sh build-fuzz update_feed 600
# Prints libFuzzer's final figures and the corpus kept (files, bytes). A
# crash, leak or slow input stops the run and is left as
# <build>/fuzz-<target>-<kind>-<digest>; the corpus is then left as it was.
set -euo pipefail
build=$(cd "$1" && pwd) target=$2 seconds=${3:-600}
here=$(cd "$(dirname "$0")" && pwd)
bin=$build/tests/fuzz/fuzz_$target
kept=$here/corpus/$target
work=$(mktemp -d "${TMPDIR:-/tmp}/orv-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
ORV_FUZZ_WRITE_SEEDS=$work/seeds "$bin" >/dev/null
mkdir -p "$work/found" "$kept"
limits=(-timeout=10 -rss_limit_mb=1024)
"$bin" "${limits[@]}" -max_len=65536 -max_total_time="$seconds" -dict="$work/seeds.dict" -print_final_stats=1 \
  -artifact_prefix="$build/fuzz-$target-" "$work/found" "$work/seeds" "$kept"
# The seeds count as already kept, so the merge keeps only what they miss.
mkdir "$work/merged"
cp "$work/seeds/"* "$work/merged/"
"$bin" "${limits[@]}" -max_len=4096 -merge=1 "$work/merged" "$kept" "$work/found" 2>"$work/merge.log" ||
  { cat "$work/merge.log" >&2; exit 1; }
rm -f "$work/merged/"seed-*
find "$kept" -type f -delete
cp "$work/merged/"* "$kept/" 2>/dev/null || true
echo "corpus $target: $(find "$kept" -type f | wc -l) files, $(cat "$kept"/* 2>/dev/null | wc -c) bytes"
