#!/bin/sh
# account_settings.sh SIMMAC: another Mac of the account writes the settings
# record with simmac; a sync token goes only into a new private file.
simmac=$1
fail() { echo "FAIL: $*"; exit 1; }
a=ada@example.com
[ "$("$simmac" account settings $a)" = "no settings record" ] || fail "a fresh record"
"$simmac" account settings $a set batteryShowPercent false >/dev/null || fail "set"
out=$("$simmac" account settings $a)
echo "$out" | grep -qx "revision 1" || fail "revision 1: $out"
echo "$out" | grep -qx "  batteryShowPercent = false" || fail "the value: $out"
echo "$out" | grep -qxF '  owned_keys = ["batteryShowPercent"]' || fail "owned keys: $out"
"$simmac" account settings $a set clockFormat '{' 2>/dev/null && fail "text that does not parse"
"$simmac" account settings $a | grep -qx "revision 1" || fail "the revision moved"
printf '{"broken"' > "$HOME/broken.json"
out=$("$simmac" account settings $a raw "$HOME/broken.json")
echo "$out" | grep -qx "revision 2" || fail "raw: $out"
echo "$out" | grep -qx "account half: unreadable (not a JSON object)" || fail "raw: $out"
[ "$("$simmac" account settings $a clear)" = "no settings record" ] || fail "clear"

out=$("$simmac" account sync-token $a --to "$HOME/t") || fail "sync-token"
[ "$(stat -c %a "$HOME/t")" = 600 ] || fail "the token file is not 0600"
token=$(cat "$HOME/t")
[ -n "$token" ] || fail "no token written"
case "$out" in *"$token"*) fail "the token was printed";; esac
"$simmac" account sync-token $a --to "$HOME/t" 2>/dev/null && fail "an existing file was overwritten"
ln -s "$HOME/elsewhere" "$HOME/link"
"$simmac" account sync-token $a --to "$HOME/link" 2>/dev/null && fail "a link was followed"
[ -e "$HOME/elsewhere" ] && fail "a file was written through the link"
[ "$(cat "$HOME/t")" = "$token" ] || fail "the token file changed"
"$simmac" account | grep -q "active, 1 session" || fail "one session per token: $("$simmac" account)"
echo PASS
