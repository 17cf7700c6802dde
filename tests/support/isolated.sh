#!/bin/sh
# Runs a command with its own fresh HOME and ORV_SIMMAC, removed afterwards.
set -u
root=$1; shift
mkdir -p "$root"
dir=$(mktemp -d "$root/cli.XXXXXX") || exit 125
export HOME="$dir/home" ORV_SIMMAC="$dir/simmac" TMPDIR="$dir/tmp"
mkdir -p "$HOME" "$TMPDIR"
"$@"
rc=$?
rm -rf "$dir"
exit $rc
