#!/usr/bin/env bash
# `make package`: the Debian package out/lumivo_<version>-<release>_amd64.deb, built in a tree of
# its own (Release, installed under /usr, the frei0r plugins in /usr/lib/frei0r-1 where Debian's
# MLT, ffmpeg and GStreamer look), then checked with lintian (the tags that remain are explained
# in the README). Environment: JOBS, PACKAGE_BUILD (default build-package), LUMIVO_PACKAGE_RELEASE
# (the Debian revision, default 1: raise it for a build that is to upgrade an installed one).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
PACKAGE_BUILD=${PACKAGE_BUILD:-build-package}
# The Python module and the OBS source are built only where their headers are.
bash scripts/install-deps.sh python live package

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# Every place is given, not left to defaults: a tree configured before (CI reuses its Release
# tree) keeps the places it cached for another prefix.
cmake -S . -B "$PACKAGE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" -DLUMIVO_OBS_INSTALL_DIR="lib/$multiarch/obs-plugins" \
      -DLUMIVO_FREI0R_INSTALL_DIR=lib/frei0r-1 -DLUMIVO_PYTHON_INSTALL_DIR=lib/python3/dist-packages \
      -DLUMIVO_BUILD_TESTS=OFF -DLUMIVO_BUILD_BENCH=OFF \
      -DLUMIVO_WERROR=ON -DLUMIVO_PACKAGE_RELEASE="${LUMIVO_PACKAGE_RELEASE:-1}" >/dev/null
cmake --build "$PACKAGE_BUILD" -j "$JOBS"
rm -f "$PACKAGE_BUILD"/lumivo_*.deb
(cd "$PACKAGE_BUILD" && cpack -G DEB >/dev/null)
mkdir -p out
package=$(ls "$PACKAGE_BUILD"/lumivo_*.deb)
cp "$package" out/
echo "Built out/$(basename "$package")"
lintian --info out/"$(basename "$package")" || true
