#!/bin/sh
# Runs a command with its own fresh HOME and ORV_SIMMAC, removed afterwards.
# Its TMPDIR is a private folder too, unless ORV_TEST_SHARED_TMP is set: then
# TMPDIR is unset and the command uses the shared /tmp, as a person's run does.
# With ORV_TEST_CPU_LOG set (bench/build_cost.sh), adds the command's CPU time
# (user + system of everything it waited for) and ORV_TEST_NAME to that file.
set -u
root=$1; shift
mkdir -p "$root"
dir=$(mktemp -d "$root/cli.XXXXXX") || exit 125
export HOME="$dir/home" ORV_SIMMAC="$dir/simmac"
mkdir -p "$HOME"
if [ -n "${ORV_TEST_SHARED_TMP:-}" ]; then
  unset TMPDIR
else
  export TMPDIR="$dir/tmp"
  mkdir -p "$TMPDIR"
fi
unset ORV_TEST_SHARED_TMP
# A test binary run inside the command would log its own share again.
cpu_log=${ORV_TEST_CPU_LOG:-}
unset ORV_TEST_CPU_LOG
"$@"
rc=$?
rm -rf "$dir"
if [ -n "$cpu_log" ]; then
  # The second line of `times` is the children's user and system time (read
  # by this shell itself: in a pipeline it would be a subshell's, zero).
  times > "$dir.times"
  sed -n 2p "$dir.times" | awk -v name="${ORV_TEST_NAME:-$*}" '{
    n = 0
    for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); n += p[1] * 60 + p[2] }
    printf "%.2f\t%s\n", n, name }' >> "$cpu_log"
  rm -f "$dir.times"
fi
exit $rc
