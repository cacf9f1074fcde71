#!/usr/bin/env bash
# Makes the image fixtures of the decoder tests: one small picture, generated here, in
# every form a decoder takes, each written by ImageMagick, and beside each ImageMagick's
# own reading of the lossy and reduced ones as 8-bit RGBA PNG (NAME.ref.png), so that
# the tests compare our decoders with an independent one. The lossless forms must
# match rgba.png or, without alpha, opaque.png. Run from anywhere; rewrites the files in place.
set -euo pipefail
cd "$(dirname "$0")"
command -v convert >/dev/null || { echo "make-fixtures.sh: needs ImageMagick's convert" >&2; exit 1; }

# 7x5 pixels of six colours: opaque primaries and white, half-transparent yellow, clear.
/usr/bin/python3 - >source.rgba <<'PY'
import sys
colours = [(255, 0, 0, 255), (0, 200, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255), (250, 220, 0, 128), (0, 0, 0, 0)]
sys.stdout.buffer.write(bytes(c for i in range(35) for c in colours[(i * 5 + i // 7) % 6]))
PY
rgba=(-size 7x5 -depth 8 rgba:source.rgba -strip)
opaque=(-background '#408060' -alpha remove -alpha off)

convert "${rgba[@]}" PNG32:rgba.png
convert "${rgba[@]}" "${opaque[@]}" PNG32:opaque.png
convert "${rgba[@]}" PNG8:palette.png
convert "${rgba[@]}" -depth 16 PNG64:rgba16.png
convert "${rgba[@]}" -interlace PNG PNG32:interlaced.png
convert "${rgba[@]}" "${opaque[@]}" -colorspace Gray PNG:gray.png

convert "${rgba[@]}" "${opaque[@]}" -quality 95 -interlace none JPEG:baseline.jpg
convert "${rgba[@]}" "${opaque[@]}" -quality 95 -interlace JPEG JPEG:progressive.jpg
convert "${rgba[@]}" "${opaque[@]}" -colorspace Gray -quality 95 JPEG:gray.jpg
convert "${rgba[@]}" "${opaque[@]}" -colorspace CMYK -quality 95 JPEG:cmyk.jpg

convert "${rgba[@]}" "${opaque[@]}" BMP3:rgb24.bmp
convert "${rgba[@]}" BMP:rgba32.bmp
convert "${rgba[@]}" "${opaque[@]}" -type Palette BMP3:palette4.bmp
convert "${rgba[@]}" "${opaque[@]}" -type Palette -compress RLE BMP3:rle8.bmp
convert "${rgba[@]}" "${opaque[@]}" -colors 2 -type Bilevel BMP3:mono.bmp
convert "${rgba[@]}" "${opaque[@]}" -define bmp:subtype=RGB565 BMP:rgb565.bmp
convert "${rgba[@]}" "${opaque[@]}" -define bmp:subtype=RGB555 BMP:rgb555.bmp

convert "${rgba[@]}" -compress None TGA:rgba32.tga
convert "${rgba[@]}" -compress RLE TGA:rle32.tga
convert "${rgba[@]}" "${opaque[@]}" -compress None TGA:rgb24.tga
convert "${rgba[@]}" "${opaque[@]}" -type Palette -compress None TGA:palette.tga
convert "${rgba[@]}" "${opaque[@]}" -colorspace Gray -compress RLE TGA:gray-rle.tga

convert "${rgba[@]}" GIF:transparent.gif
convert "${rgba[@]}" "${opaque[@]}" -interlace GIF GIF:interlaced.gif

rm source.rgba
for f in *.jpg *.bmp *.tga *.gif gray.png palette.png; do
  convert "$f" -strip PNG32:"$f.ref.png"
done
