#!/bin/bash
# wifi_passwords.sh SIMMAC EXE: a password piped to --wifi-save-password is
# kept under the words that follow, listed by simmac without its data; the
# refusals end 2 or 1; the keychain check leaves the Mac's keychain as it
# was, an item kept for its own test network included, and fails loudly
# when the keychain refuses.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
out=$(printf 'secret\r\n' | "$exe" --wifi-save-password Example Home); rc=$?
[ "$rc" = 0 ] && [ "$out" = "kept the password for Example Home (6 characters)" ] || { echo "FAIL: save: $rc $out"; exit 1; }
"$simmac" keychain | grep -qF 'account "Example Home" group "R8XKQ3TNV5.com.zentrova.orvelline" label "Orvelline Wi-Fi: Example Home"' \
  || { echo "FAIL: the item is not listed"; "$simmac" keychain; exit 1; }
"$simmac" keychain | grep -q secret && { echo "FAIL: simmac showed the password"; exit 1; }
grep -rq secret "$ORV_SIMMAC/keychain" && { echo "FAIL: the password lies in the clear"; exit 1; }
[ "$(stat -c %a "$ORV_SIMMAC/keychain")" = 700 ] && [ "$(stat -c %a "$ORV_SIMMAC/keychain/items.json")" = 600 ] \
  || { echo "FAIL: the keychain is not private"; exit 1; }

out=$("$exe" --wifi-save-password Example Home </dev/null); rc=$?
[ "$rc" = 2 ] && [ "$out" = "no password on standard input" ] || { echo "FAIL: empty input: $rc $out"; exit 1; }
out=$(printf '\xff\xfe' | "$exe" --wifi-save-password Example Home); rc=$?
[ "$rc" = 2 ] && [ "$out" = "not text" ] || { echo "FAIL: bytes: $rc $out"; exit 1; }

printf 'the person typed this\n' | "$exe" --wifi-save-password TEST: Orvelline selftest network >/dev/null || exit 1
before=$("$simmac" keychain)
out=$("$exe" --wifi-keychain-selftest); rc=$?
echo "$out"
[ "$rc" = 0 ] || { echo "FAIL: the keychain check ended with $rc"; exit 1; }
[ "$(grep -c '^PASS  ' <<<"$out")" = 6 ] && [ "$(tail -n 1 <<<"$out")" = "ALL CHECKS PASSED" ] || { echo "FAIL: check lines"; exit 1; }
[ "$("$simmac" keychain)" = "$before" ] || { echo "FAIL: the check changed the Mac's keychain"; exit 1; }
out=$(printf 'x\n' | "$exe" --wifi-save-password TEST: Orvelline selftest network) || exit 1
[ "$out" = "kept the password for TEST: Orvelline selftest network (1 characters)" ] || { echo "FAIL: $out"; exit 1; }

"$simmac" keychain fail -25308 || exit 1
out=$("$exe" --wifi-keychain-selftest); rc=$?
[ "$rc" = 1 ] && grep -q '^FAIL  save answers success (status -25308)$' <<<"$out" \
  && [ "$(tail -n 1 <<<"$out")" = "4 CHECK(S) FAILED" ] || { echo "FAIL: the refused check: $rc"; echo "$out"; exit 1; }
"$simmac" keychain fail none || exit 1

"$simmac" keychain groups none || exit 1
out=$(printf 'pw\n' | "$exe" --wifi-save-password Example Home); rc=$?
[ "$rc" = 1 ] && [ "$out" = "could not keep it (status -34018)" ] || { echo "FAIL: without groups: $rc $out"; exit 1; }
"$simmac" keychain groups default || exit 1
"$simmac" keychain remove com.zentrova.orvelline.wifi "Example Home" || exit 1
"$simmac" keychain | grep -q '"Example Home"' && { echo "FAIL: the removed item is listed"; exit 1; }
echo PASS
