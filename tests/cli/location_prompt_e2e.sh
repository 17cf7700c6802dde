#!/bin/bash
# location_prompt_e2e.sh SIMMAC EXE: the Wi-Fi dropdown's "Show Name" on a
# Mac that never answered Location brings up the system's prompt, a window
# of the system naming the app, its reason and the buttons. It answers as an
# alert: Escape is "Don't Allow" and reaches no app. An app that quits with
# its prompt up takes the prompt with it, unanswered, and its next launch
# asks again; Return there is "Allow": the grant is written, the prompt goes,
# and the dropdown shows the name.
simmac=$1; exe=$2
"$simmac" show >/dev/null || exit 1
. "$(dirname "$0")/lib.sh"
for key in clockEnabled weatherEnabled batteryEnabled; do
  "$simmac" defaults write com.zentrova.orvelline $key bool false || exit 1
done
"$simmac" defaults write com.zentrova.orvelline wifiEnabled bool true || exit 1
prompt() { "$simmac" windows | grep ' UserNotificationCenter '; }
show_name() { "$simmac" press "Show Name" >/dev/null 2>&1; }
prompt_up() { prompt | grep -qF '“Orvelline” would like to use your current location.'; }
# ask [SCREEN.png]: launches the app and asks through Show Name until the
# prompt is up, drawing the screen just before the ask.
ask() {
  own_item_run "$simmac" "$exe" orvelline.wifi
  wait_for 240 on_bar || fail "no Wi-Fi item on the bar"
  launch_settled
  [ -z "$(prompt)" ] || fail "a prompt before anything asked: $(prompt)"
  [ -z "$1" ] || "$simmac" screen "$1" >/dev/null || fail "the screen was not drawn"
  wait_for 60 click_open || fail "no dropdown opened"
  wait_for 60 show_name || fail "no Show Name in the dropdown: $("$simmac" controls)"
  wait_for 30 prompt_up || fail "no Location prompt: $("$simmac" windows)"
}
# again: the app ended, Location not determined, and its launch log gone so
# the next run waits for its own layout pass.
again() {
  end_process "$app" "the app" || exit 1
  "$simmac" tccutil reset Location >/dev/null || fail "tccutil reset refused"
  rm -f "$HOME/Library/Application Support/Orvelline/events.log"
}
# region PNG X Y W H: a digest of the screen picture's pixels in that rect
# (points of the primary display, whose width `simmac show` gives).
region() {
  python3 - "$(dirname "$0")" "$("$simmac" show | sed -n '1s/.* to \([0-9.]*\),.*/\1/p')" "$@" <<'EOF_PY'
import hashlib, sys
sys.path.insert(0, sys.argv[1])
from png_rows import rows
points = float(sys.argv[2])
x, y, w, h = (float(v) for v in sys.argv[4:8])
scale, digest = None, hashlib.sha1()
for row, height, bpp, line in rows(sys.argv[3]):
    scale = scale or len(line) / bpp / points
    if y * scale <= row < (y + h) * scale:
        digest.update(bytes(line[int(x * scale) * bpp:int((x + w) * scale) * bpp]))
print(digest.hexdigest())
EOF_PY
}

ask
[ "$(prompt | wc -l)" = 1 ] || fail "more than one prompt: $(prompt)"
"$simmac" grants | grep -q '^Location ' && fail "a record before the answer: $("$simmac" grants)"
buttons=$("$simmac" controls "$(prompt | awk '{ print $1 }')")
printf '%s\n' "$buttons" | grep -q 'button  *"Don'"'"'t Allow"' || fail "the prompt's buttons: $buttons"
"$simmac" screen "$TMPDIR/prompt.png" >/dev/null || fail "the screen with the prompt was not drawn"

# Moved over one of the dropdown's buttons, the prompt takes the press meant for it.
line=$("$simmac" controls "$(panel | awk '{ print $1 }')" | grep -m1 '^  button ')
name=$(printf '%s' "$line" | sed 's/^  button  *"\(.*\)"  .*/\1/')
x=$(printf '%s' "$line" | sed 's/.*(\([0-9-]*\), \([0-9-]*\)).*/\1/')
y=$(printf '%s' "$line" | sed 's/.*(\([0-9-]*\), \([0-9-]*\)).*/\2/')
size=$(prompt | sed 's/.*(\([0-9.-]*\), \([0-9.-]*\), \([0-9.]*\), \([0-9.]*\)).*/\3 \4/')
[ -n "$name" ] && [ -n "$x" ] && [ -n "$size" ] || fail "no button of the dropdown to cover: $line"
"$simmac" window "$(prompt | awk '{ print $1 }')" frame $((x - 220)) $((y - 20)) $size >/dev/null || fail "the prompt could not be moved"
out=$("$simmac" press "$name" 2>&1) && fail "a press under the prompt went through: $out"
printf '%s\n' "$out" | grep -q "lies over \"$name\"; answer it first" || fail "the press under the prompt said: $out"

# Escape is the prompt's, not the dropdown's: "Don't Allow", and the dropdown stays.
"$simmac" key 53 >/dev/null || fail "Escape could not be pressed"
"$simmac" grants | grep -Eq '^Location +com\.zentrova\.orvelline +off' || fail "Escape wrote no denial: $("$simmac" grants)"
[ -z "$(prompt)" ] || fail "the prompt stayed after Escape: $(prompt)"
panel_open || fail "Escape reached the app: its dropdown closed"

# The app quits with its prompt up: the prompt goes with it, unanswered.
again
ask "$TMPDIR/before.png"
rect=$(prompt | sed 's/.*(\([0-9.-]*\), \([0-9.-]*\), \([0-9.]*\), \([0-9.]*\)).*/\1 \2 \3 \4/')
"$simmac" screen "$TMPDIR/up.png" >/dev/null || fail "the screen with the prompt was not drawn"
end_process "$app" "the app" || exit 1
[ -z "$(prompt)" ] || fail "the prompt stayed after its app quit: $(prompt)"
"$simmac" grants | grep -q '^Location ' && fail "the quit answered the prompt: $("$simmac" grants)"
"$simmac" screen "$TMPDIR/after.png" >/dev/null || fail "the screen after the quit was not drawn"
before=$(region "$TMPDIR/before.png" $rect) up=$(region "$TMPDIR/up.png" $rect) after=$(region "$TMPDIR/after.png" $rect)
[ "$before" != "$up" ] || fail "the screen drew no prompt at $rect"
[ "$after" = "$before" ] || fail "the screen still draws the prompt at $rect (see $TMPDIR/after.png)"

# Launched again, it asks again; Return is "Allow".
rm -f "$HOME/Library/Application Support/Orvelline/events.log"
ask
"$simmac" key 36 >/dev/null || fail "Return could not be pressed"
"$simmac" grants | grep -Eq '^Location +com\.zentrova\.orvelline +allowed' || fail "no grant: $("$simmac" grants)"
[ -z "$(prompt)" ] || fail "the prompt stayed: $(prompt)"
named() { "$simmac" controls | grep -qF 'Test User’s  Home'; }
shows_name() { named || { click_open && named; }; }
wait_for 60 shows_name || fail "the dropdown shows no name: $("$simmac" controls)"
echo PASS
