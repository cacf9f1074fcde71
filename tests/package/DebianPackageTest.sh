#!/usr/bin/env bash
# The Debian package as its users meet it, on this machine (as root; it installs system-wide, so
# CI runs it last): installed with apt-get twice over, every host used from PATH with nothing set
# in the environment (lumivo-render, melt and ffmpeg with our frei0r filter, GStreamer's frei0r
# elements, /usr/bin/python3's import, the editors' descriptions where Kdenlive 22.12 and Shotcut
# read them, OBS loading and drawing the source), upgraded to the next build's package, purged
# leaving none of its files, and the whole round once more.
# Usage: DebianPackageTest.sh OUT_DIR [SOURCE_DIR]
#   OUT_DIR holds make package's .deb files: the lowest version is installed, and the highest, when
#   there are two or more, is the upgrade.
set -Eeuo pipefail
trap 'echo "DebianPackageTest: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
out=$(realpath "$1")
source_dir=$(realpath "${2:-$(dirname "$0")/../..}")
mapfile -t packages < <(ls "$out"/lumivo_*_amd64.deb | sort -V)
package=${packages[0]}
next=""
[ ${#packages[@]} -gt 1 ] && next=${packages[-1]}
work=$(mktemp -d)
# A failed check still leaves the machine as it found it: the other checks must not find our
# files installed system-wide.
installed() { [ "$(dpkg-query -W -f='${Status}' lumivo 2>/dev/null)" = "install ok installed" ]; }
cleanup() {
  if installed; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq lumivo >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
mkdir -p "$work/home"

if installed; then
  echo "DebianPackageTest: lumivo is installed already; this check installs and purges it, so it stops" >&2
  rm -rf "$work"
  exit 1
fi
trap cleanup EXIT

# Nothing of the caller's environment: what a user's fresh shell has.
bare() { env -i HOME="$work/home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@"; }
apt_install() { DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; return 1; }; }
apt_purge() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq lumivo >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; return 1; }; }
# Fails unless the raw RGB(A) frames in $1 hold a byte above $2 (the particles show).
shows_particles() {
  bare /usr/bin/python3 -c "import sys, numpy; d = numpy.fromfile(sys.argv[1], numpy.uint8); sys.exit(0 if d.size and d.max() > int(sys.argv[2]) else 1)" "$1" "$2"
}

use_every_host() {
  local t=$work/use
  rm -rf "$t" && mkdir -p "$t"
  [ "$(command -v lumivo-render)" = /usr/bin/lumivo-render ]
  bare lumivo-render --preset Snow -t 2 -s 320x180 -b black -o "$t/x.png" -q
  bare ffmpeg -v error -i "$t/x.png" -f rawvideo -pix_fmt rgb24 "$t/x.rgb" && shows_particles "$t/x.rgb" 128
  bare lumivo-farm --help >/dev/null

  # The frei0r filter in /usr/lib/frei0r-1, where MLT, ffmpeg and GStreamer look by themselves.
  local query
  query=$(bare melt -query filter=frei0r.lumivo 2>&1)
  grep -q "identifier: frei0r.lumivo" <<<"$query"
  bare melt -silent color:black out=24 -filter frei0r.lumivo preset=0.6667 \
       -consumer avformat:"$t/melt.rgba" f=rawvideo pix_fmt=rgba s=320x180 >/dev/null 2>&1
  shows_particles "$t/melt.rgba" 128
  bare ffmpeg -v error -f lavfi -i color=black:size=320x180:rate=25 -frames:v 25 \
       -vf "format=bgra,frei0r=lumivo:0.6667|y" -f rawvideo -pix_fmt rgb24 "$t/ffmpeg.rgb"
  shows_particles "$t/ffmpeg.rgb" 128
  if command -v gst-inspect-1.0 >/dev/null; then bare gst-inspect-1.0 frei0r-filter-lumivo >/dev/null; fi

  # The editors' descriptions where they read them, naming the services melt has.
  grep -q 'id="frei0r.lumivo"' /usr/share/kdenlive/effects/frei0r_lumivo.xml
  grep -q 'id="frei0r.lumivo_source"' /usr/share/kdenlive/generators/frei0r_lumivo_source.xml
  grep -q 'frei0r.lumivo' /usr/share/shotcut/qml/filters/lumivo/meta_lumivo.qml

  bare /usr/bin/python3 -c "
import lumivo
frame = lumivo.Effect('Snow', size=(160, 90)).render(2.0)
assert frame.shape == (90, 160, 4) and frame[..., 3].max() > 0, 'no particles'
assert lumivo.__file__.startswith('/usr/lib/python3/dist-packages/'), lumivo.__file__"

  # The development files.
  bare pkg-config --exists lumivo
  [ -f /usr/lib/x86_64-linux-gnu/cmake/Lumivo/LumivoConfig.cmake ]
}

use_obs() {
  # OBS with its system module folder only; the OBS check's own comparisons against lumivo-render.
  LUMIVO_OBS_SYSTEM=1 LUMIVO_OBS_ARTEFACTS="$work/obs" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider "$source_dir/tests/hosts/obs/test_obs.py" \
    -k composites_and_records
}

purge_and_check() {
  dpkg -L lumivo | sort >"$work/files"
  apt_purge
  ! installed
  local left=0 path
  while read -r path; do
    [ "$path" = /. ] && continue
    if [ -L "$path" ] || [ -f "$path" ]; then
      echo "left behind after purge: $path" >&2
      left=1
    elif [ -d "$path" ] && [ -z "$(ls -A "$path")" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
      # An empty folder no other package owns was ours alone.
      echo "folder left behind after purge: $path" >&2
      left=1
    fi
  done <"$work/files"
  [ "$left" = 0 ]
  ! ldconfig -p | grep liblumivo
}

for round in 1 2; do
  echo "== round $round: install $(basename "$package")"
  apt_install "$package"
  apt_install --reinstall "$package"
  use_every_host
  [ "$round" = 1 ] && use_obs
  if [ "$round" = 1 ] && [ -n "$next" ]; then
    echo "== upgrade to $(basename "$next")"
    before=$(dpkg-query -W -f='${Version}' lumivo)
    apt_install "$next"
    after=$(dpkg-query -W -f='${Version}' lumivo)
    dpkg --compare-versions "$after" gt "$before"
    use_every_host
  fi
  echo "== round $round: purge"
  purge_and_check
done
echo "DebianPackageTest: passed"
