#!/bin/bash
# account_share.sh SIMMAC EXE: a second simulated Mac uses the first's
# account service: what is written on one reads on the other, a refused
# choice says why and changes nothing, and two sync probes, one on each Mac,
# see each other's edit arrive.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*"; for f in "$HOME"/a.* "$HOME"/b.*; do [ -f "$f" ] && { echo "== $f"; cat "$f"; }; done; exit 1; }
pids=()
ends() { _ok=0; for p in "${pids[@]}"; do end_process "$p" "a process of this check" || _ok=1; done; return $_ok; }
trap 'ends || exit 1' EXIT

A=$(realpath "$ORV_SIMMAC"); B=$HOME/mac-b
mkdir -m 700 "$B" || fail "no folder for B"
a() { ORV_SIMMAC=$A "$@"; }
b() { ORV_SIMMAC=$B "$@"; }
a "$simmac" show >/dev/null && b "$simmac" show >/dev/null || fail "the two Macs"
[ "$(b "$simmac" account share)" = "this Mac's own account service" ] || fail "B starts on its own"

# Refused, and nothing changes: B's own folder, a relative path, a folder
# others may read.
mkdir -m 755 "$HOME/open"
for bad in "$B" "$HOME/open"; do
  b "$simmac" account share "$bad" >/dev/null 2>&1 && fail "shared $bad"
done
(cd "$HOME" && b "$simmac" account share mac-b >/dev/null 2>&1) && fail "shared its own folder by a relative name"
[ "$(b "$simmac" account share)" = "this Mac's own account service" ] || fail "a refusal changed the choice"

out=$(b "$simmac" account share "$A") || fail "share: $out"
[ "$out" = "this Mac now uses the account service of $A" ] || fail "share said: $out"
[ "$(b "$simmac" account share)" = "the account service of $A" ] || fail "share alone: $(b "$simmac" account share)"
# A folder that shares a third Mac's service is refused.
mkdir -m 700 "$HOME/mac-c"
ORV_SIMMAC=$HOME/mac-c "$simmac" show >/dev/null || fail "a third Mac"
ORV_SIMMAC=$HOME/mac-c "$simmac" account share "$B" >/dev/null 2>&1 && fail "a Mac shared one that shares"

ada=ada@example.com
b "$simmac" account settings $ada set clockFormat '"24h"' >/dev/null || fail "B writes the record"
a "$simmac" account settings $ada | grep -qxF '  clockFormat = "24h"' || fail "A reads: $(a "$simmac" account settings $ada)"
b "$simmac" account share none >/dev/null || fail "share none"
[ "$(b "$simmac" account settings $ada)" = "no settings record" ] || fail "B's own service holds a record"
a "$simmac" account settings $ada | grep -qxF '  clockFormat = "24h"' || fail "A's record went with share none"
b "$simmac" account share "$A" >/dev/null || fail "share again"

# Two probes, one on each Mac, on one account: A's edit arrives at B.
p=probe@example.com
a "$simmac" account add $p >/dev/null || fail "account add"
a "$simmac" account sync-token $p --to "$HOME/ta" >/dev/null || fail "token a"
b "$simmac" account sync-token $p --to "$HOME/tb" >/dev/null || fail "token b"
a "$simmac" account | grep -q "active, 2 sessions" || fail "B's session is not in A's service: $(a "$simmac" account)"
ORV_SIMMAC=$A "$exe" --settings-sync-probe --dir "$HOME/pa" --token-file "$HOME/ta" --first-run --seconds 90 >"$HOME/a.out" 2>"$HOME/a.err" &
pids+=($!)
ORV_SIMMAC=$B "$exe" --settings-sync-probe --dir "$HOME/pb" --token-file "$HOME/tb" --first-run --seconds 90 >"$HOME/b.out" 2>"$HOME/b.err" &
pids+=($!)
wait_for 30 test -d "$HOME/pa/inbox" || fail "no inbox"
wait_for 60 grep -q '^check sent=' "$HOME/b.out" || fail "B never checked"
echo "edit shared-a" > "$HOME/pa/inbox/1.cmd"
has_b() { b "$exe" --settings-sync-probe-has shared-a --dir "$HOME/pb"; }
wait_for 60 has_b || fail "B never received A's edit"
echo PASS
