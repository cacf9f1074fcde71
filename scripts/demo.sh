#!/usr/bin/env bash
# The demo: renders the default effect over the built-in background into out/demo.mp4
# and a contact sheet of all seven effects into out/contact-sheet.png.
# Usage: scripts/demo.sh BUILD_DIR   (make demo BUILD=<dir> builds first and calls this)
set -euo pipefail

build="${1:-build}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="$build/bin/lumivo-render"
if [ ! -x "$tool" ]; then
  echo "demo: $tool is missing; build first (make build BUILD=$build)" >&2
  exit 1
fi

out="$root/out"
mkdir -p "$out"

# Modest size and length: the CPU device renders this in about a minute on two cores.
if command -v ffmpeg >/dev/null 2>&1; then
  video="$out/demo.mp4"
else
  video="$out/demo_%04d.png"
  echo "demo: ffmpeg is not installed, so the clip is written as PNG frames" >&2
fi
path="0:0.15,0.75 1.5:0.4,0.3 3:0.6,0.7 4.5:0.85,0.3"
"$tool" --size 960x540 --duration 8 --fps 30 -o "$video"
"$tool" --preset all --contact-sheet "$out/contact-sheet.png" --cell 320x180 --columns 5
# Every effect on one moving emitter (docs/emitter-paths.png is this sheet, reduced to 128 colours).
"$tool" --preset all --path "$path" --path-smooth --duration 6 --size 640x360 --cell 160x90 --columns 4 \
  --contact-sheet "$out/emitter-paths.png"

echo
echo "Demo clip:     $video"
echo "Contact sheet: $out/contact-sheet.png"
echo "Paths sheet:   $out/emitter-paths.png"
