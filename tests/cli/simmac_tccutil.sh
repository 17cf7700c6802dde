#!/bin/sh
# simmac_tccutil.sh SIMMAC: the tccutil stand-in resets grants by the privacy
# database's service names, for one client or all, and refuses a name it
# does not know without touching anything.
set -u
simmac=$1
tool=$(dirname "$simmac")/simmac-tool
fail() { echo "FAIL: $*"; exit 1; }
has() { printf '%s\n' "$1" | grep -qF -- "$2" || fail "expected \"$2\" in: $1"; }
hasnt() { printf '%s\n' "$1" | grep -qF -- "$2" && fail "did not expect \"$2\" in: $1"; return 0; }

for grant in "Accessibility com.example.one" "FullDiskAccess com.example.one" "Automation com.example.one" \
             "Accessibility com.example.two"; do
  # shellcheck disable=SC2086
  "$simmac" grant $grant || fail "grant $grant refused"
done
count() { "$simmac" grants | grep -c "$1"; }
[ "$(count com.example.one)" = 3 ] || fail "three grants for one: $("$simmac" grants)"

out=$("$tool" tccutil reset FullDiskAccess com.example.one 2>&1) && fail "FullDiskAccess is not the database's name"
has "$out" "tccutil: Failed to reset FullDiskAccess"
[ "$(count com.example.one)" = 3 ] || fail "a refused reset changed the grants"
"$tool" tccutil reset SystemPolicyAllFiles com.example.one || fail "SystemPolicyAllFiles refused"
"$tool" tccutil reset AppleEvents com.example.one || fail "AppleEvents refused"
[ "$(count com.example.one)" = 1 ] || fail "Full Disk Access and Automation should be gone: $("$simmac" grants)"
"$tool" tccutil reset Accessibility com.example.one || fail "Accessibility refused"
[ "$(count com.example.one)" = 0 ] || fail "one's Accessibility should be gone"
[ "$(count com.example.two)" = 1 ] || fail "another client's grant went too"
"$tool" tccutil reset All || fail "All refused"
[ "$(count com.example.two)" = 0 ] || fail "All without a client should clear every record"
"$tool" tccutil list >/dev/null 2>&1
[ $? = 64 ] || fail "an unknown verb should be a usage error"
echo OK
