#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, only when
# something is missing. Runs as root (or through sudo when it is there).
set -euo pipefail

packages=(cmake g++ make ninja-build pkg-config libtbb-dev libstb-dev libgtest-dev libbenchmark-dev
          frei0r-plugins-dev ffmpeg melt clang libclang-rt-14-dev)
[ "${LUMIVO_WITHOUT_HOSTS:-0}" = 1 ] && packages=(cmake g++ make ninja-build pkg-config libtbb-dev libstb-dev libgtest-dev libbenchmark-dev)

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
