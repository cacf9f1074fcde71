#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, only when
# something is missing. Runs as root (or through sudo when it is there). Arguments name
# heavier extras for the checks that need them: farm (a Slurm test cluster), python (the
# Python package, its tests and examples), editors (Kdenlive, Shotcut, Xvfb and what the editor
# checks drive them with), live (OBS Studio, its headers, Xvfb and Mesa's software OpenGL for the OBS
# source and its check), package (Debian's packaging tools for `make package` and its check), fuzz
# (what unpacks Debian's sources of the image libraries), studio (the studio's HTTP library and the
# headless browser its page is tested in).
set -euo pipefail

packages=(cmake g++ make ninja-build pkg-config libtbb-dev libstb-dev libgtest-dev libbenchmark-dev
          frei0r-plugins-dev ffmpeg melt clang libclang-rt-14-dev)
[ "${LUMIVO_WITHOUT_HOSTS:-0}" = 1 ] && packages=(cmake g++ make ninja-build pkg-config libtbb-dev libstb-dev libgtest-dev libbenchmark-dev)
# Sprite decoding (PNG, JPEG); ImageMagick only remakes tests/data/images, so it is not here.
packages+=(libpng-dev libjpeg62-turbo-dev)
# Effect descriptions: the JSON reader (header-only) and the schema check of every example.
packages+=(nlohmann-json3-dev python3-jsonschema)
for extra in "$@"; do
  case $extra in
    farm) packages+=(slurmctld slurmd slurm-client munge) ;;
    python) packages+=(python3-dev pybind11-dev python3-numpy python3-pytest python3-av python3-distributed
                       python3-pip python3-venv python3-setuptools python3-wheel) ;;
    fuzz) packages+=(dpkg-dev) ;;
    studio) packages+=(libcpp-httplib-dev chromium chromium-driver python3-selenium) ;;
    editors) packages+=(kdenlive shotcut xvfb xauth xdotool dbus-daemon python3-pytest python3-numpy python3-yaml) ;;
    live) packages+=(obs-studio libobs-dev xvfb xauth xdotool libgl1-mesa-dri python3-pytest python3-numpy
                     python3-websocket) ;;
    package) packages+=(dpkg-dev lintian fakeroot file) ;;
    *) echo "install-deps.sh: unknown extra '$extra'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
