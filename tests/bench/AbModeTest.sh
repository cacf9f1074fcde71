#!/usr/bin/env bash
# lumivo-ab on real libraries: one build against itself must load as two separate
# copies (each prints its own first-bring-up note, so neither shares the other's state)
# and give identical bytes; against a library that draws something else it must say the
# frames differ and exit with status 1.
# Usage: AbModeTest.sh LUMIVO_AB LIBLUMIVO [OTHER_LIBRARY]
set -euo pipefail
ab=$1 library=$2 other=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
small=(--size 64x48 --frames 3 --reps 2 --presets Plain,Fountain,Burst)

LUMIVO_LOG=1 "$ab" "$library" "$library" "${small[@]}" >"$work/same.out" 2>"$work/same.err" ||
  { cat "$work/same.out" "$work/same.err" >&2; echo "same build against itself: status $?" >&2; exit 1; }
cat "$work/same.out"
[ "$(grep -c ' identical$' "$work/same.out")" -eq 3 ] || { echo "not every preset identical" >&2; exit 1; }
notes=$(grep -c 'non-hardware device' "$work/same.err" || true)
[ "$notes" -eq 2 ] || { echo "expected one bring-up note from each copy, saw $notes" >&2; exit 1; }

if [ -n "$other" ]; then
  status=0
  "$ab" "$library" "$other" "${small[@]}" >"$work/other.out" 2>&1 || status=$?
  cat "$work/other.out"
  [ "$status" -eq 1 ] || { echo "a build that draws otherwise: status $status, not 1" >&2; exit 1; }
  grep -q 'Fountain .*DIFFER in 3 of 3 frames' "$work/other.out" || { echo "difference not reported" >&2; exit 1; }
fi
echo "lumivo-ab: two copies, bytes compared both ways"
