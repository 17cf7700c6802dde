#!/bin/bash
# settings_selftests_untouched.sh SIMMAC EXE: the probe, dedupe and read-free
# self tests pass as a person runs them (TMPDIR unset) and leave the home
# folder, the person's preferences and the temporary folder as they were.
simmac=$1; exe=$2
fail() { echo "FAIL: $*"; exit 1; }
"$simmac" defaults write com.zentrova.orvelline clockFormat string 24h >/dev/null || fail "a preference"
snapshot() { find "$HOME" -print | LC_ALL=C sort | while read -r f; do [ -f "$f" ] && sha256sum "$f" || echo "$f"; done; }
scratch() { find /tmp "/tmp/orvelline-$(id -u)" -maxdepth 1 \( -name 'orvelline-dedupe-selftest-*' \
  -o -name 'orvelline-readfree-selftest-*' -o -name 'orvelline-sync-probe*' \) -user "$(id -u)" -print 2>/dev/null | LC_ALL=C sort; }
# What any run of the executable makes at start is there before the snapshot.
env -u TMPDIR "$exe" --settings-sync-probe-hsa 2>/dev/null
before=$(snapshot); prefs=$("$simmac" defaults read com.zentrova.orvelline); tmp=$(scratch)
for run in "--settings-sync-probe-selftest:SELFTEST PASSED" \
           "--settings-dedupe-selftest:settings dedupe selftest: all checks passed" \
           "--settings-readfree-selftest:READ-FREE SELFTEST PASSED"; do
  flag=${run%%:*}; want=${run#*:}
  out=$(env -u TMPDIR "$exe" "$flag" 2>&1) || { echo "$out" | grep -v '^PASS'; fail "$flag failed"; }
  [ "$(echo "$out" | tail -n 1)" = "$want" ] || { echo "$out"; fail "$flag did not end with '$want'"; }
done
[ "$(env -u TMPDIR "$exe" --settings-sync-probe-selftest | grep -c '^PASS ')" = 22 ] || fail "not 22 probe checks"
[ "$before" = "$(snapshot)" ] || { diff <(echo "$before") <(snapshot); fail "the home folder changed"; }
[ "$prefs" = "$("$simmac" defaults read com.zentrova.orvelline)" ] || fail "the person's preferences changed"
[ "$tmp" = "$(scratch)" ] || fail "scratch left in the temporary folder: $(scratch)"
echo PASS
