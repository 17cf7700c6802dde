#!/bin/bash
# sync_probe.sh SIMMAC EXE: two probes on one account watch each other's
# edits arrive through the simulated account service; every refusal ends
# with 2 and its line; the record stays a probe record.
simmac=$1; exe=$2
. "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*"; for f in "$HOME"/a.* "$HOME"/b.*; do [ -f "$f" ] && { echo "== $f"; cat "$f"; }; done; exit 1; }
pids=()
ends() { _ok=0; for p in "${pids[@]}"; do end_process "$p" "a probe" || _ok=1; done; return $_ok; }
trap 'ends || exit 1' EXIT

# refused CODE-TEXT ARGS...: the run ends with 2 and prints TEXT on standard error.
refused() {
  local want=$1; shift
  local err
  err=$("$exe" "$@" 2>&1 >/dev/null)
  local code=$?
  [ $code = 2 ] || fail "exit $code, not 2: $*"
  case "$err" in *"$want"*) ;; *) fail "'$want' not in '$err' for: $*";; esac
}

p=probe@example.com
"$simmac" account add $p >/dev/null || fail "account add"
"$simmac" account sync-token $p --to "$HOME/ta" >/dev/null || fail "token a"
"$simmac" account sync-token $p --to "$HOME/tb" >/dev/null || fail "token b"

usage="usage: --settings-sync-probe --dir <scratch, never Orvelline's own> --token-file <f>"
support="$HOME/Library/Application Support/Orvelline"
mkdir -p "$support"
refused "$usage" --settings-sync-probe --dir "$support" --token-file "$HOME/ta"
refused "$usage" --settings-sync-probe --dir "$support/x/.." --token-file "$HOME/ta"
refused "$usage" --settings-sync-probe --dir "$HOME/Library/Application Support/orvelline" --token-file "$HOME/ta"
ln -s "$support" "$HOME/decoy"
refused "$usage" --settings-sync-probe --dir "$HOME/decoy" --token-file "$HOME/ta"
refused "$usage" --settings-sync-probe --dir "$HOME/pa"
cp "$HOME/ta" "$HOME/open" && chmod 644 "$HOME/open"
refused "refused: token file must be a regular 0600 file" --settings-sync-probe --dir "$HOME/pa" --token-file "$HOME/open"
ln -s "$HOME/ta" "$HOME/tlink"
refused "refused: token file must be a regular 0600 file" --settings-sync-probe --dir "$HOME/pa" --token-file "$HOME/tlink"
refused "refused: the hub must be an https URL" --settings-sync-probe --dir "$HOME/pa" --token-file "$HOME/ta" \
  --hub http://accounts.zentrova.com
refused "refused: --seconds 1 to 3600" --settings-sync-probe --dir "$HOME/pa" --token-file "$HOME/ta" --seconds 0
refused "refused: --seconds 1 to 3600" --settings-sync-probe --dir "$HOME/pa" --token-file "$HOME/ta" --seconds 3601
"$simmac" account settings ada@example.com set batteryShowPercent false >/dev/null || fail "ada's settings"
"$simmac" account sync-token ada@example.com --to "$HOME/tada" >/dev/null || fail "token ada"
refused "refused: this account's Orvelline record is not a probe record (a real account?)" \
  --settings-sync-probe --dir "$HOME/pa" --token-file "$HOME/tada" --first-run
refused "or it has none and --first-run was not given" --settings-sync-probe --dir "$HOME/pa" --token-file "$HOME/ta"
refused "refused: unknown or incomplete --settings-sync-probe invocation" --settings-sync-probe-hsa
refused "refused: unknown or incomplete --settings-sync-probe invocation" --settings-sync-probe-has
refused "refused: $support" --settings-sync-probe-has x --dir "$support"
[ -e "$HOME/pa" ] && fail "a refused run made its folder"
[ -z "$(ls -A "$support")" ] || fail "something was written in the support folder: $(ls -A "$support")"

# The exchange.
"$exe" --settings-sync-probe --dir "$HOME/pa" --token-file "$HOME/ta" --first-run --seconds 90 >"$HOME/a.out" 2>"$HOME/a.err" &
apid=$!; pids+=($apid)
"$exe" --settings-sync-probe --dir "$HOME/pb" --token-file "$HOME/tb" --first-run --seconds 90 >"$HOME/b.out" 2>"$HOME/b.err" &
pids+=($!)
wait_for 30 test -s "$HOME/pa.pid" || fail "no pid file for A"
[ "$(cat "$HOME/pa.pid")" = "$apid" ] || fail "pa.pid holds $(cat "$HOME/pa.pid"), not $apid"
wait_for 30 test -d "$HOME/pa/inbox" || fail "no inbox"
# The edit is made once B has taken its first look: an edit that lands before
# B's first pull arrives with that pull, and no check of B's reports it.
wait_for 60 grep -q '^check sent=' "$HOME/b.out" || fail "B never checked"
echo "edit run1-a" > "$HOME/pa/inbox/1.cmd"
has_b() { "$exe" --settings-sync-probe-has run1-a --dir "$HOME/pb"; }
wait_for 60 has_b || fail "B never received run1-a"
wait_for 10 grep -q '^check sent=[0-9]* answered=[0-9]* changed=true$' "$HOME/b.out" || fail "no changed check line"
"$exe" --settings-sync-probe-has run1 --dir "$HOME/pb"; [ $? = 1 ] || fail "a prefix of the tag matched"
[ -e "$HOME/pa/inbox/1.cmd" ] && fail "the command file stayed"
keys=$("$simmac" account settings $p | sed -n 's/^  \([^ ]*\) = .*/\1/p' | LC_ALL=C sort | tr '\n' ' ')
[ "$keys" = "file:probe-layout.json file:probe.json owned_keys " ] || fail "the record holds: $keys"

# A real Mac writes to the account meanwhile: the probes stop before their
# next upload could replace its settings.
"$simmac" account settings $p set batteryShowPercent false >/dev/null || fail "a real setting"
echo "edit run2-a" > "$HOME/pa/inbox/2.cmd"
gone() { ! kill -0 "$apid" 2>/dev/null; }
wait_for 60 gone || fail "A went on with a real record"
wait "$apid"; code=$?
[ $code = 2 ] || fail "A ended with $code"
grep -qx "refused: the account's record stopped being a probe record; the probe wrote nothing more" "$HOME/a.err" ||
  fail "no stop line"
"$simmac" account settings $p | grep -qx "  batteryShowPercent = false" || fail "the real setting was replaced"
echo PASS
