#!/usr/bin/env bash
# A modal dialog runs its own loop, and a loop nested in a menu's close path
# (a pick is a main-queue block or an input handler) gets neither queued
# blocks nor further input: the dialog never answers and the app freezes.
# So every dialog runs on a turn of its own. A function that runs one either
# starts it on the next turn itself, or every call of it in the app does
# (performOnTurn, MainLoop::post, a helper named ...OnNextTurn or
# onMainRunLoop), in the same line or the three lines above the call.
# Usage: modal_on_own_turn.sh <source root>
set -uo pipefail
root=${1:?source root}
cd "$root" || exit 2
modal='MenuKitBridge::(run|notice|confirm|ask)\(|QVDialog::runModal\(|[.>]runModal\('
later='performOnTurn|MainLoop::post|OnNextTurn|onMainRunLoop'
files=$(find Orvelline -name '*.cpp' ! -path 'Orvelline/kit/MenuKitDialogs.cpp' | sort)
[ -n "$files" ] || { echo "FAIL: no sources under $root/Orvelline"; exit 2; }

# "name" for each function (a definition starting in column 0) that runs a
# dialog in its own body, not already deferred there.
runners=$(awk -v re="$modal" -v later="$later" '
  FNR == 1 { fn = ""; deferred = 0 }
  /^[A-Za-z_~].*\(/ && !/;[[:space:]]*$/ && !/^(namespace|using|struct|class|enum|static_assert|#)/ {
    line = $0; sub(/\(.*/, "", line); n = split(line, parts, /[^A-Za-z0-9_~]+/)
    fn = parts[n]; deferred = 0
  }
  $0 ~ later { deferred = 1 }
  $0 ~ re && fn != "" && !deferred { print fn }' $files | sort -u)

bad=""
for fn in $runners; do
  # Every call (not the definition) needs a deferral close above it.
  calls=$(awk -v fn="$fn" -v later="$later" '
    FNR == 1 { h1 = h2 = h3 = "" }
    {
      call = "(^|[^A-Za-z0-9_:])" fn "\\(|->" fn "\\(|[.]" fn "\\("
      def = "^[A-Za-z_]" # a definition or declaration starts in column 0
      if ($0 ~ call && $0 !~ def && ($0 h1 h2 h3) !~ later) print FILENAME ":" FNR ": " $0
      h3 = h2; h2 = h1; h1 = $0
    }' $files)
  [ -n "$calls" ] && bad+="$fn runs a dialog and is called in the middle of another event:"$'\n'"$calls"$'\n'
done
if [ -n "$bad" ]; then
  echo "FAIL: a dialog runs inside another event's handling (a menu's close path, a click); start it on the next turn:"
  printf '%s' "$bad"
  exit 1
fi
echo "PASS: every dialog runs on a turn of its own ($(echo $runners | wc -w) functions run one)"
