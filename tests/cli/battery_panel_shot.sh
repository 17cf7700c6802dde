#!/bin/sh
# battery_panel_shot.sh SIMMAC EXE: --battery-panel-shot draws every scene and
# mock-up into its folder and passes its checks on the simulated laptop;
# without a battery the live scene's check waits for the Mac model; a picture
# it could not write (a file as the folder, a link in its place) is a
# failure; without a folder the flag is not taken; no setting is written.
set -u
simmac=$1; exe=$2
fail() { echo "FAIL: $*"; exit 1; }
has() { printf '%s\n' "$1" | grep -qF -- "$2" || fail "expected \"$2\" in: $1"; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }
scenes="fixture-drain fixture-drain-empty live charging plugged-draining draining bar-columns airpods three three-dark
  held held-draining steady-no-pause held-mac-only airpods-not-connected-light airpods-not-connected-dark
  full-name-mic-light full-name-mic-dark full-name-two-mics airpods-before-fix"
for s in charging plugged-draining on-battery; do
  for l in light dark; do
    scenes="$scenes mock-panel-$s-$l mock-bar-$s-dropdown-$l mock-bar-$s-bar-$l"
  done
done

"$simmac" show >/dev/null || fail "simmac show failed"
prefs="$HOME/Library/Preferences"
out=$("$exe" --battery-panel-shot "$HOME/shots") || fail "the shot exited $?: $(printf '%s\n' "$out" | grep FAIL)"
for s in $scenes; do is_png "$HOME/shots/$s.png" || fail "no $s picture"; done
[ "$(ls "$HOME/shots" | wc -l)" -eq 38 ] || fail "other files: $(ls "$HOME/shots")"
for line in "PASS fixture charging: the charger row shows delivery against the rating" \
  "PASS fixture held: one row says charging is paused" "PASS state color: blue while charging" \
  "PASS negative control: switch off, no color anywhere" "PASS live panel drew rows" \
  "   live: 76%  On battery  timeRow=Time remaining 4h 12m" "   three-dark: PNG written, " \
  "PASS airpods-not-connected-light: no value or hero text is cut"; do
  has "$out" "$line"
done
[ "$(printf '%s\n' "$out" | tail -n 2)" = "ALL CHECKS PASSED
wrote $HOME/shots" ] || fail "the run ended: $(printf '%s\n' "$out" | tail -n 2)"
ls "$prefs"/com.zentrova.orvelline.plist >/dev/null 2>&1 && fail "the shot wrote the app's settings"
find "$HOME" -name 'battery-history.json' | grep -q . && fail "the shot wrote the battery history"

"$simmac" power sources none || fail "sources none refused"
"$simmac" host marketing-name "Mac Studio" || fail "no Mac Studio"
out=$("$exe" --battery-panel-shot "$HOME/desk") || fail "the desktop shot exited $?: $out"
has "$out" "PASS live: a Mac with no battery draws its own name, not a battery"
"$simmac" host marketing-name default || fail "the name was not put back"
out=$("$exe" --battery-panel-shot "$HOME/laptop"); code=$?
[ "$code" = 1 ] || fail "a laptop without a battery exited $code"
has "$out" "FAIL live: a battery was read at all"
"$simmac" power sources battery || fail "sources battery refused"

out=$("$exe" --battery-panel-shot); code=$?
[ "$code" = 2 ] || fail "without a folder exited $code: $out"
has "$out" "'--battery-panel-shot' needs a value after it (the folder to write the pictures in)"

echo plain > "$HOME/plain"
out=$("$exe" --battery-panel-shot "$HOME/plain"); code=$?
[ "$code" = 1 ] || fail "a file as the folder exited $code"
has "$out" "FAIL charging: PNG not written ("
printf '%s\n' "$out" | grep -q "PNG written" && fail "a picture said written: $out"
[ "$(printf '%s\n' "$out" | tail -n 2 | head -n 1)" = "38 FAILURE(S)" ] || fail "the failures were not counted: $(printf '%s\n' "$out" | tail -n 2)"

mkdir -p "$HOME/linked" && echo kept > "$HOME/target"
ln -s "$HOME/target" "$HOME/linked/held.png"
out=$("$exe" --battery-panel-shot "$HOME/linked"); code=$?
[ "$code" = 1 ] || fail "a linked picture exited $code"
has "$out" "FAIL held: PNG not written ("
[ "$(cat "$HOME/target")" = kept ] || fail "the link's target was written"
echo PASS
