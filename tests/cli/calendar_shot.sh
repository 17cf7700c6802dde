#!/bin/sh
# calendar_shot.sh EXE: --calendar-shot draws the month grid and the month
# header light and dark into the folder it is given (made private; a
# relative one under the working directory), prints each content line with
# its arrow line after the file was written, and counts a picture it could
# not write as a failure; without a folder the flag is not taken.
exe=$1
fail() { echo "FAIL: $*"; exit 1; }
is_png() { [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ]; }
names="light light-weeknums dark dark-weeknums header-light header-light-browsing header-dark header-dark-browsing"

want_lines() { # folder
  echo "PASS negative control: an empty view of grid size reads blank"
  for n in $names; do
    case $n in
      header-*) echo "PASS $n: draws real content (N colors)" ;;
      *-weeknums) echo "PASS $n: draws real content (N colors, 264x166pt)" ;;
      *) echo "PASS $n: draws real content (N colors, 234x166pt)" ;;
    esac
    echo "  -> $1/calendar-$n.png"
  done
  echo
  echo "ALL SHOTS RENDERED"
}

check_run() { # folder-as-given folder-on-disk
  out=$("$exe" --calendar-shot "$1") || fail "folder $1 exited $?: $out"
  printf '%s\n' "$out" | sed 's/([0-9]* colors/(N colors/' > "$TMPDIR/lines"
  want_lines "$1" > "$TMPDIR/want"
  cmp -s "$TMPDIR/lines" "$TMPDIR/want" || fail "folder $1 printed: $out"
  for n in $names; do is_png "$2/calendar-$n.png" || fail "no $n picture in $2"; done
  [ "$(stat -c %a "$2")" = 700 ] || fail "the folder $2 the run made is not private"
}

check_run "$HOME/shots" "$HOME/shots"
check_run "$HOME/shots" "$HOME/shots" # a second run replaces every picture
cd "$HOME" || fail "no HOME"
check_run out "$HOME/out"

out=$("$exe" --calendar-shot); code=$?
[ "$code" = 2 ] || fail "without a folder exited $code: $out"
printf '%s\n' "$out" | grep -q "'--calendar-shot' needs a value after it (the folder to write the pictures in)" || fail "without a folder: $out"

echo plain > "$HOME/plain"
out=$("$exe" --calendar-shot "$HOME/plain"); code=$?
[ "$code" = 1 ] || fail "a file as the folder exited $code: $out"
for n in $names; do
  printf '%s\n' "$out" | grep -q "^FAIL $n: could not write $HOME/plain/calendar-$n.png" || fail "no $n write failure: $out"
done
printf '%s\n' "$out" | grep -q -- "->" && fail "an arrow line for a picture never written: $out"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "8 FAILURE(S)" ] || fail "the write failures were not counted: $out"

mkdir -p "$HOME/linked" && echo kept > "$HOME/target"
ln -s "$HOME/target" "$HOME/linked/calendar-dark.png"
out=$("$exe" --calendar-shot "$HOME/linked"); code=$?
[ "$code" = 1 ] || fail "a linked picture exited $code: $out"
printf '%s\n' "$out" | grep -q "^FAIL dark: could not write $HOME/linked/calendar-dark.png" || fail "the link was followed: $out"
[ "$(cat "$HOME/target")" = kept ] || fail "the link's target was written"
echo PASS
