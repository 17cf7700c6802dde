#!/usr/bin/env bash
# rss_load.sh [BUILD FOLDER] [TOGGLES] [MINUTES] [every]: the running app's
# resident memory, by hand. Starts the app on a scratch simulated Mac with the desk
# setup, clicks the logo TOGGLES times (default 2000; each click opens or
# closes the curtain) and prints the app's RSS after a tenth of them and
# after all; then for MINUTES (default 10) runs a mixed load (logo clicks,
# remote verbs, display, power and screen-sharing changes with four rules
# firing on them) and prints the RSS each minute. Target: the last reading
# of each within 10 % of the first, and under 40 MB. The mixed load's first
# reading comes after one round of each of its six cases and once the
# launch's own later steps are done (placement checks at 10 and 25 s, the
# spacing step at 20 s: the load runs on meanwhile), so the pages and caches
# each case and the launch touch the first time are counted from the start
# and what the minutes after add is growth. Each reading is the least of
# three half a second apart with the load paused: a window picture being
# encoded (a band of up to 1.4 MB, given back when done) is not growth.
# With "every", every item is switched on before the app starts (clock,
# weather, battery, metrics, Bluetooth and Wi-Fi) and the mixed load also
# opens and closes each item's dropdown every round, once before the first
# reading so that the code each dropdown runs is counted from the start.
# Target: under 50 MB, the last minute within 10 % of the first. Every
# item's run ends with a Settings case: Settings opened from the logo menu,
# its ten sidebar rows pressed three times, Command-W and 30 s: the RSS and
# the private (anonymous) memory, what a Mac's memory footprint counts,
# before the menu that opens it, with the window open and 30 s after. An
# "every" run starts a second app beside it on its own scratch simulated
# Mac that takes the same steps and readings but closes the logo menu
# instead of picking Settings; the two are printed together (target: the
# private memory 30 s after close within 1 MB of the run without Settings).
# The rest of the RSS is the binary's, libraries' and fonts' file pages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-release}" && pwd)
toggles=${2:-2000}
minutes=${3:-10}
mode=${4:-}
exe="$build/Orvelline.app/Contents/MacOS/orvelline"
simmac="$build/bin/simmac"
[ -x "$exe" ] && [ -x "$simmac" ] || { echo "build orvelline and simmac in $build first" >&2; exit 1; }

# Set in the second app's run: the same steps, Settings never opened.
without_settings=${RSS_LOAD_WITHOUT_SETTINGS:-}
scratch=$(mktemp -d)
app=
beside=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  [ -n "$beside" ] && kill "$beside" 2>/dev/null && wait "$beside" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
if [ "$mode" = every ] && [ -z "$without_settings" ]; then
  RSS_LOAD_WITHOUT_SETTINGS=1 "$0" "$build" "$toggles" "$minutes" every > "$scratch/without.log" 2>&1 &
  beside=$!
fi
export HOME="$scratch/home" ORV_SIMMAC="$scratch/simmac"
unset TMPDIR
mkdir -p "$HOME/Library/Application Support/Orvelline"
chmod 700 "$HOME"
"$simmac" preset desk > /dev/null
# Four rules the mixed load sets off: screen sharing, power and the CPU.
rules="$HOME/Library/Application Support/Orvelline/rules.json"
printf '[%s,%s,%s,%s]\n' \
  "$("$exe" --parse-rule "Put the icons away whenever I'm sharing my screen")" \
  "$("$exe" --parse-rule "Hide the clock when on battery")" \
  "$("$exe" --parse-rule "Show the battery when on battery")" \
  "$("$exe" --parse-rule "Show metrics when CPU stays above 80% for 60 seconds")" > "$rules"

bundle=com.zentrova.orvelline
items="clock weather battery metrics bluetooth wifi"
if [ "$mode" = every ]; then
  for item in $items; do "$simmac" defaults write "$bundle" "${item}Enabled" bool true > /dev/null; done
fi
"$exe" > "$scratch/app.log" 2>&1 &
app=$!
for _ in $(seq 300); do
  "$simmac" show 2>/dev/null | grep -q 'orvelline.logo' && break
  sleep 0.1
done
"$simmac" show | grep -q 'orvelline.logo' || { echo "the app put no logo on the bar" >&2; exit 1; }
launched=$(date +%s)
sleep 2

# The page-table walk's exact count: VmRSS in /proc/PID/status is the kernel's
# per-CPU batched counter, which can stray by a few MB on a busy machine.
rss_kb() { awk '/^Rss:/ { print $2 }' "/proc/$app/smaps_rollup"; }
rss_mb() {
  local a b c
  a=$(rss_kb); sleep 0.5; b=$(rss_kb); sleep 0.5; c=$(rss_kb)
  printf '%s\n' "$a" "$b" "$c" | sort -n | awk 'NR == 1 { printf "%.1f", $1 / 1024 }'
}
echo "at rest after launch: $(rss_mb) MB"
early=
for i in $(seq "$toggles"); do
  "$simmac" click-item "$bundle" orvelline.logo > /dev/null 2>&1 || true
  [ "$i" -eq $(( toggles / 10 )) ] && early=$(rss_mb)
done
late=$(rss_mb)
echo "curtain toggles on the desk: ${early} MB after $(( toggles / 10 )), ${late} MB after $toggles" \
     "($(awk -v a="$early" -v b="$late" 'BEGIN { printf "%+.1f", (b - a) / a * 100 }') %)"

[ "$minutes" -gt 0 ] || exit 0
if [ "$mode" = every ]; then
  for item in $items; do
    "$simmac" click-item "$bundle" "orvelline.$item" > /dev/null 2>&1 || true
    "$simmac" click-item "$bundle" "orvelline.$item" > /dev/null 2>&1 || true
  done
fi
# The app's own memory (heap, arenas, stacks): Private_Dirty would also count
# the page cache of a freshly linked binary not yet written back.
private_mb() { awk '/^Anonymous:/ { printf "%.1f", $2 / 1024 }' "/proc/$app/smaps_rollup"; }
round=0
one_round() {
  round=$(( round + 1 ))
  "$simmac" click-item "$bundle" orvelline.logo > /dev/null 2>&1 || true
  "$exe" --remote collapse > /dev/null 2>&1 || true
  "$exe" --remote expand > /dev/null 2>&1 || true
  "$exe" --remote census > /dev/null 2>&1 || true
  "$exe" --remote readouts > /dev/null 2>&1 || true
  if [ "$mode" = every ]; then
    # Each dropdown opened and closed again (a second click on its item).
    for item in $items; do
      "$simmac" click-item "$bundle" "orvelline.$item" > /dev/null 2>&1 || true
      "$simmac" click-item "$bundle" "orvelline.$item" > /dev/null 2>&1 || true
    done
  fi
  case $(( round % 6 )) in
    0) "$simmac" screenshare on > /dev/null ;;
    1) "$simmac" power sources battery > /dev/null; "$simmac" power battery 40 draining > /dev/null ;;
    2) "$simmac" preset clamshell > /dev/null ;;
    3) "$simmac" screenshare off > /dev/null ;;
    4) "$simmac" power sources ac > /dev/null; "$simmac" power battery 80 charging > /dev/null ;;
    5) "$simmac" preset desk > /dev/null ;;
  esac
}
for _ in 1 2 3 4 5 6; do one_round; done
while [ "$(date +%s)" -lt $(( launched + 35 )) ]; do one_round; done
first=$(rss_mb)
echo "mixed load: $first MB at the start, after one round of each case ($(private_mb) MB private)"
end=$(( $(date +%s) + minutes * 60 ))
next=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$end" ]; do
  one_round
  if [ "$(date +%s)" -ge "$next" ]; then
    echo "  minute $(( (next - end) / 60 + minutes )): $(rss_mb) MB"
    next=$(( next + 60 ))
  fi
done
last=$(rss_mb)
echo "mixed load: $last MB after $minutes minutes ($(private_mb) MB private), $round rounds" \
     "($(awk -v a="$first" -v b="$last" 'BEGIN { printf "%+.1f", (b - a) / a * 100 }') %)"

[ "$mode" = every ] || exit 0
# The least of three readings, as for the RSS: "RSS private" in MB.
both_mb() {
  local a b c
  a=$(awk '/^Rss:/ { r = $2 } /^Anonymous:/ { p = $2 } END { print r, p }' "/proc/$app/smaps_rollup"); sleep 0.5
  b=$(awk '/^Rss:/ { r = $2 } /^Anonymous:/ { p = $2 } END { print r, p }' "/proc/$app/smaps_rollup"); sleep 0.5
  c=$(awk '/^Rss:/ { r = $2 } /^Anonymous:/ { p = $2 } END { print r, p }' "/proc/$app/smaps_rollup")
  printf '%s\n' "$a" "$b" "$c" |
    awk 'NR == 1 || $1 < r { r = $1 } NR == 1 || $2 < p { p = $2 } END { printf "%.1f %.1f", r / 1024, p / 1024 }'
}
settings_windows() { "$simmac" windows | grep -c 'Orvelline Settings' || true; }
read -r before before_private <<< "$(both_mb)"
opened=
for _ in $(seq 30); do
  if "$simmac" click-item "$bundle" orvelline.logo --right > /dev/null 2>&1 &&
     "$simmac" menu 2>/dev/null | grep -q 'Settings…'; then
    if [ -n "$without_settings" ]; then
      "$simmac" menu close > /dev/null 2>&1 && { opened=1; break; }
    elif "$simmac" menu pick "Settings…" > /dev/null 2>&1; then
      for _ in $(seq 100); do
        [ "$(settings_windows)" = 1 ] && { opened=1; break; }
        sleep 0.1
      done
    fi
  fi
  [ -n "$opened" ] && break
  "$simmac" menu close > /dev/null 2>&1 || true
  sleep 1
done
[ -n "$opened" ] || { echo "Settings did not open from the logo menu" >&2; exit 1; }
if [ -z "$without_settings" ]; then
  for _ in 1 2 3; do
    for row in General "Menu Bar Items" Arrangement Clock Combined Weather Battery Metrics Rules Account; do
      "$simmac" press "$row" --role row > /dev/null 2>&1 || echo "no sidebar row $row" >&2
    done
  done
fi
read -r open_mb open_private <<< "$(both_mb)"
if [ -z "$without_settings" ]; then
  "$simmac" key 13 --command > /dev/null
  for _ in $(seq 100); do
    [ "$(settings_windows)" = 0 ] && break
    sleep 0.1
  done
  [ "$(settings_windows)" = 0 ] || { echo "Command-W left Settings open" >&2; exit 1; }
fi
sleep 30
read -r after after_private <<< "$(both_mb)"
if [ -n "$without_settings" ]; then
  echo "without settings: $before MB before ($before_private MB private), $open_mb MB at the same point" \
       "($open_private MB private), $after MB 30 s later ($after_private MB private)"
  exit 0
fi
echo "settings: $before MB before the logo menu ($before_private MB private), $open_mb MB with the ten rows" \
     "pressed three times ($open_private MB private), $after MB 30 s after Command-W ($after_private MB private)"
wait "$beside" || { sed 's/^/  (without settings) /' "$scratch/without.log" >&2; beside=; exit 1; }
beside=
echo "the same steps beside it on a second simulated Mac, Settings never opened:"
sed 's/^/  /' "$scratch/without.log"
other=$(awk '/^without settings:/ { print $(NF - 2) }' "$scratch/without.log" | tr -d '(')
[ -n "$other" ] && echo "private memory 30 s after close: $after_private MB against $other MB never opened" \
  "($(awk -v a="$after_private" -v b="$other" 'BEGIN { printf "%+.1f", a - b }') MB; target within 1 MB)"
