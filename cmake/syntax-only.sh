#!/bin/sh
# A compiler launcher that checks a file compiles without generating its code,
# then leaves an empty object file where the build expects one. For objects
# that are compiled only to prove they still compile, never linked.
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
"$@" -fsyntax-only || exit
[ -z "$out" ] || : > "$out"
