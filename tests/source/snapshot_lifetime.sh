#!/usr/bin/env bash
# A snapshot of shared state (the window server's `state()`, a state file's
# `read()`) is a shared_ptr made for the expression that asked for it: a loop
# over one of its members, or a pointer or reference into it, outlives it and
# reads freed memory once another process replaces the state. Hold the
# snapshot in a named local instead. Usage: snapshot_lifetime.sh <source root>
set -uo pipefail
root=${1:?source root}
cd "$root" || exit 2
snap='\b(state|read)\(\)->'
found=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.ipp' \
  -e "for \([^;]*[^:]:[^:][^;]*${snap}" \
  -e "(\*|&)\s*\w+\s*=\s*[^;=]*${snap}" \
  Orvelline QVMenuKit platform tools tests bench)
if [ -n "$found" ]; then
  echo "FAIL: a snapshot is reached through in a loop or a pointer or reference that outlives it; hold it in a named local:"
  echo "$found"
  exit 1
fi
echo "PASS: no loop, pointer or reference outlives the snapshot it reads"
