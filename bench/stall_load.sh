#!/usr/bin/env bash
# stall_load.sh [BUILD FOLDER] [SECONDS] [LOAD] [every]: the app's own stall
# ledger under load, run by hand. Starts the app on a scratch simulated Mac beside
# LOAD busy processes (default: twice the processors), and for SECONDS
# (default 60) opens the board, opens the curtain with a click on the
# logo, moves items between the Main Stage and Row 1 through the bar-click
# menu (the board's own row move), and closes the curtain with a second
# click; then ends the app with SIGTERM and prints what its stall ledger
# recorded: stalls, the longest, those over 250 ms, and the app's frames
# seen most often in them. A Release build gives the figures people see.
# The clock, weather and battery items are switched off before the app
# starts: on the default crowded bar they push the divider and the logo off
# screen, and every "Move to Row 1" would find nothing to place the item
# beside. With "every", every item is switched on instead (clock, weather,
# battery, metrics, Bluetooth and Wi-Fi) on the desk setup, whose wider
# display keeps the logo and divider on screen, and each round also opens
# and closes every item's dropdown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-release}" && pwd)
seconds=${2:-60}
load=${3:-$(( $(nproc) * 2 ))}
mode=${4:-}
exe="$build/Orvelline.app/Contents/MacOS/orvelline"
simmac="$build/bin/simmac"
[ -x "$exe" ] && [ -x "$simmac" ] || { echo "build orvelline and simmac in $build first" >&2; exit 1; }

scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home" ORV_SIMMAC="$scratch/simmac"
bundle=com.zentrova.orvelline
unset TMPDIR
mkdir -p "$HOME"
chmod 700 "$HOME"
"$simmac" show > /dev/null
items="clock weather battery metrics bluetooth wifi"
if [ "$mode" = every ]; then
  "$simmac" preset desk > /dev/null
  for item in $items; do "$simmac" defaults write "$bundle" "${item}Enabled" bool true > /dev/null; done
else
  for item in clock weather battery; do
    "$simmac" defaults write "$bundle" "${item}Enabled" bool false > /dev/null
  done
fi

"$exe" > "$scratch/app.log" 2>&1 &
app=$!
pids+=("$app")
# Under pipefail a reader that stops early (grep -q, awk's exit) would fail
# the pipe with the writer's SIGPIPE: the bar is read once into a variable.
bar() { "$simmac" show 2>/dev/null || true; }
logo_shown() { local shown; shown=$(bar); grep -q 'orvelline.logo' <<<"$shown"; }
for _ in $(seq 200); do
  logo_shown && break
  sleep 0.1
done
logo_shown || { echo "the app put no logo on the bar" >&2; exit 1; }

for _ in $(seq "$load"); do
  ( while :; do :; done ) &
  pids+=("$!")
done

# The x of an item on the bar, by its label's first word.
item_x() {
  local shown
  shown=$(bar)
  awk -v name="$1" '$3 == "on" && $4 == "bar" && $0 ~ name { print int($1) + 6; exit }' <<<"$shown"
}

# The row moves the app's own log has recorded, landed or missed.
row_moves() {
  local log
  log=$(find "$HOME" -name events.log -print -quit 2>/dev/null)
  if [ -n "$log" ]; then grep -c 'move\.\(landed\|missed\)  .* -> ' "$log" || true; else echo 0; fi
}

# Whether the logo says the curtain is open.
curtain_open() { local shown; shown=$(bar); awk '/orvelline\.logo/ && /curtain open/ { f = 1 } END { exit !f }' <<<"$shown"; }

end=$(( $(date +%s) + seconds ))
rounds=0
while [ "$(date +%s)" -lt "$end" ]; do
  "$simmac" click-item "$bundle" orvelline.logo --right > /dev/null 2>&1 || true
  "$simmac" menu pick 'Open the bar panel…' > /dev/null 2>&1 || true
  # Row 1's items sit off screen until the curtain opens: a click on the
  # logo opens it for the moves, and a second one closes it after them.
  curtain_open || "$simmac" click-item "$bundle" orvelline.logo > /dev/null 2>&1 || true
  for _ in $(seq 30); do curtain_open && break; sleep 0.1; done
  for name in Dropbox Spotlight Ostrivane; do
    x=$(item_x "$name")
    [ -n "$x" ] || continue
    "$simmac" click "$x" 12 --command > /dev/null 2>&1 || true
    # The menu opens once the app's walk of the bar lands: wait for it.
    for _ in $(seq 30); do
      menu=$("$simmac" menu 2>/dev/null || true)
      grep -q 'Move to' <<<"$menu" && break
      sleep 0.1
    done
    before=$(row_moves)
    if "$simmac" menu pick 'Move to Row 1' > /dev/null 2>&1 || "$simmac" menu pick 'Move to Main Stage' > /dev/null 2>&1; then
      # The app drags the item itself: the next click waits for its outcome.
      for _ in $(seq 150); do [ "$(row_moves)" != "$before" ] && break; sleep 0.1; done
    else
      "$simmac" menu close > /dev/null 2>&1 || true
    fi
  done
  ! curtain_open || "$simmac" click-item "$bundle" orvelline.logo > /dev/null 2>&1 || true
  if [ "$mode" = every ]; then
    for item in $items; do
      "$simmac" click-item "$bundle" "orvelline.$item" > /dev/null 2>&1 || true
      "$simmac" click-item "$bundle" "orvelline.$item" > /dev/null 2>&1 || true
    done
  fi
  rounds=$(( rounds + 1 ))
done

# Bounded: an app that hangs at its end is named and killed, not waited on.
kill -TERM "$app"
for _ in $(seq 600); do kill -0 "$app" 2>/dev/null && ! grep -q '^State:[[:space:]]*Z' "/proc/$app/status" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null && ! grep -q '^State:[[:space:]]*Z' "/proc/$app/status" 2>/dev/null; then
  echo "the app ($app) had not ended a minute after SIGTERM; killed" >&2
  kill -KILL "$app" 2>/dev/null || true
fi
wait "$app" 2>/dev/null || true
ledger=$(find "$HOME" -name 'stall-ledger*.jsonl' -print -quit)
[ -n "$ledger" ] || { echo "no stall ledger was written" >&2; exit 1; }
echo "rounds: $rounds in ${seconds} s beside $load busy processes ($(nproc) processors)"
events=$(find "$HOME" -name events.log -print -quit)
if [ -n "$events" ]; then
  echo "the app's own log: $(grep -c 'barclick.menu' "$events" || true) bar-click menus, $(grep -c 'move\.landed  .* -> ' "$events" || true) row moves landed, $(grep -c 'move\.missed  .* -> ' "$events" || true) missed"
  grep 'move.missed' "$events" | cut -c1-220 | sort | uniq -c | sort -rn | head -5 || true
fi
python3 - "$HOME" <<'EOF'
import glob, json, sys, collections
records = []
for path in glob.glob(sys.argv[1] + '/**/stall-ledger*.jsonl', recursive=True):
    for line in open(path):
        try: records.append(json.loads(line))
        except ValueError: pass
stalls = [r for r in records if r.get('kind') in ('stall', 'hang')]
ms = sorted((r.get('ms', 0) for r in stalls), reverse=True)
print(f"stalls: {len(stalls)}; over 250 ms: {sum(m > 250 for m in ms)}; longest: {ms[:5]} ms; total: {sum(ms)} ms")
# A menu held open by the script between its commands is counted apart.
menu = [r.get('ms', 0) for r in stalls if any('Menu::popUp' in f for f in r.get('ours', []))]
rest = sorted((r.get('ms', 0) for r in stalls if not any('Menu::popUp' in f for f in r.get('ours', []))), reverse=True)
print(f"  with a menu open: {len(menu)}; the others: {len(rest)}, over 250 ms: {sum(m > 250 for m in rest)}, longest: {rest[:5]} ms, total: {sum(rest)} ms")
# Each stall by the innermost frame of the app itself, else of the platform.
frames = collections.Counter()
for r in stalls:
    names = r.get('ours', [])
    own = [f for f in names if f.startswith('orv::')] or [f for f in names if f.startswith('platform::')] or names[:1]
    frames[own[0][:110] if own else '(no frame)'] += 1
for f, n in frames.most_common(10): print(f"  {n:3d}  {f}")
# The app's frames of the three longest, innermost first.
for r in sorted(stalls, key=lambda r: -r.get('ms', 0))[:3]:
    print(f"{r.get('ms')} ms: " + " <- ".join(f.split('(')[0] for f in r.get('ours', [])))
EOF
