#!/bin/sh
# charge_report.sh SIMMAC EXE: the charge report on the default laptop, on a
# desktop, and the limits and energy modes pmset answers from simmac's state.
set -u
simmac=$1; exe=$2
tool=$(dirname "$simmac")/simmac-tool
fail() { echo "FAIL: $*"; exit 1; }
has() { printf '%s\n' "$1" | grep -qF -- "$2" || fail "expected \"$2\" in: $1"; }

out=$("$exe" --charge-report) || fail "--charge-report exited $?"
has "$out" '[{"title":"76%: on battery","subtitle":"Drawing '
has "$out" 'W. Not plugged in.","arg":"none"}]'

"$simmac" power limit 85 80 || fail "limit refused"
out=$("$tool" pmset -g battlimit)
[ "$out" = "$(printf 'Battery level limits:\n(\n    chargeSocLimitSoc = 85\n    chargeSocLimitSoc = 80\n)')" ] || fail "battlimit: $out"
"$simmac" power limit none && has "$("$tool" pmset -g battlimit)" "(
)"
"$simmac" power modes low high || fail "modes refused"
out=$("$tool" pmset -g custom)
has "$out" "Battery Power:"
has "$out" " powermode            1"
has "$out" " powermode            2"
"$simmac" power modes low auto --no-high-power && has "$("$tool" pmset -g custom)" " lowpowermode         1"
for bad in "limit 0" "limit 80 x" "modes high auto --no-high-power" "modes fast auto"; do
  # shellcheck disable=SC2086
  "$simmac" power $bad >/dev/null 2>&1 && fail "power $bad was accepted"
done

"$simmac" power sources none || fail "sources refused"
out=$("$exe" --charge-report) || fail "--charge-report exited $?"
[ "$out" = '[{"title":"No battery found on this Mac","subtitle":"Nothing to measure.","arg":"none"}]' ] || fail "desktop: $out"
echo "charge report: ok"
