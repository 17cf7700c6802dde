#!/bin/bash
# settings_selftests_untouched.sh SIMMAC EXE: the probe, dedupe and read-free
# self tests pass as a person runs them (TMPDIR unset) and leave the home
# folder, the person's preferences and the temporary folder as they were.
simmac=$1; exe=$2
fail() { echo "FAIL: $*"; exit 1; }
"$simmac" defaults write com.zentrova.orvelline clockFormat string 24h >/dev/null || fail "a preference"
snapshot() { find "$HOME" -print | LC_ALL=C sort | while read -r f; do [ -f "$f" ] && sha256sum "$f" || echo "$f"; done; }
# Only what this check's own runs made is looked at: another suite on the
# same machine uses the same temporary folder at the same time. Each self
# test names its scratch after its process.
pids=()
runs=$(mktemp -d) || fail "a folder for the runs' output"
trap 'rm -rf "$runs"' EXIT
# run FLAG: runs the executable as a person does; its output is in $runs/out.
run() { env -u TMPDIR "$exe" "$1" >"$runs/out" 2>&1 & local pid=$!; pids+=("$pid"); wait "$pid"; }
scratch() {
  local pid
  for pid in "${pids[@]}"; do
    find /tmp "/tmp/orvelline-$(id -u)" -maxdepth 1 -name "orvelline-*-selftest-$pid-*" -user "$(id -u)" -print 2>/dev/null
  done | LC_ALL=C sort
}
# What any run of the executable makes at start is there before the snapshot.
env -u TMPDIR "$exe" --settings-sync-probe-hsa 2>/dev/null
before=$(snapshot); prefs=$("$simmac" defaults read com.zentrova.orvelline)
for check in "--settings-sync-probe-selftest:SELFTEST PASSED" \
             "--settings-dedupe-selftest:settings dedupe selftest: all checks passed" \
             "--settings-readfree-selftest:READ-FREE SELFTEST PASSED"; do
  flag=${check%%:*}; want=${check#*:}
  run "$flag" || { grep -v '^PASS' "$runs/out"; fail "$flag failed"; }
  [ "$(tail -n 1 "$runs/out")" = "$want" ] || { cat "$runs/out"; fail "$flag did not end with '$want'"; }
done
run --settings-sync-probe-selftest
[ "$(grep -c '^PASS ' "$runs/out")" = 22 ] || fail "not 22 probe checks"
[ "$before" = "$(snapshot)" ] || { diff <(echo "$before") <(snapshot); fail "the home folder changed"; }
[ "$prefs" = "$("$simmac" defaults read com.zentrova.orvelline)" ] || fail "the person's preferences changed"
[ -z "$(scratch)" ] || fail "scratch left in the temporary folder: $(scratch)"
echo PASS
