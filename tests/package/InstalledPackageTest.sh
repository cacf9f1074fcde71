#!/usr/bin/env bash
# The installed package as a host developer meets it: installs the build into a
# temporary prefix, takes the host example from the README, builds it once with
# pkg-config and once with find_package(Lumivo), and runs both against the installed
# library and images.
# Usage: InstalledPackageTest.sh BUILD_DIR README CXX LIBDIR
set -Eeuo pipefail
trap 'echo "failed at line $LINENO: $BASH_COMMAND" >&2' ERR
build=$1 readme=$2 cxx=$3 libdir=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }

# The first C++ block of the section on hosts, as the README shows it.
awk '/^## Using the engine from a host/ { section = 1 }
     section && /^```cpp/ { inside = 1; next }
     inside && /^```/ { exit }
     inside { print }' "$readme" >"$work/host.cpp"
grep -q GetLumivoEngine "$work/host.cpp" || { echo "no host example found in $readme" >&2; exit 1; }

PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046 # pkg-config's answer is a list of flags
"$cxx" "$work/host.cpp" -o "$work/host-pkg-config" $(pkg-config --cflags --libs lumivo)

mkdir "$work/cmake-host"
cp "$work/host.cpp" "$work/cmake-host/"
cat >"$work/cmake-host/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(LumivoHost CXX)
find_package(Lumivo 0.1 REQUIRED)
add_executable(host host.cpp)
target_link_libraries(host PRIVATE Lumivo::lumivo)
CMAKE
cmake -S "$work/cmake-host" -B "$work/cmake-host/build" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_COMPILER="$cxx" >"$work/cmake-host.log" || { cat "$work/cmake-host.log" >&2; exit 1; }
cmake --build "$work/cmake-host/build" >>"$work/cmake-host.log" || { cat "$work/cmake-host.log" >&2; exit 1; }

# The engine looks for media/<name> around the working directory and the executable:
# the installed images are <prefix>/share/lumivo/media.
for host in "$work/host-pkg-config" "$work/cmake-host/build/host"; do
  # Read whole before matching: grep -q leaving early would fail the pipe under pipefail.
  libraries=$(LD_LIBRARY_PATH=$prefix/$libdir ldd "$host")
  if ! grep -q "$prefix/$libdir/liblumivo.so" <<<"$libraries"; then
    echo "$host does not load the installed library:" >&2
    echo "$libraries" >&2
    exit 1
  fi
  (cd "$prefix/share/lumivo" && LD_LIBRARY_PATH=$prefix/$libdir "$host") ||
    { echo "$host failed with status $?" >&2; exit 1; }
done
echo "the README's host built with pkg-config and with find_package(Lumivo) runs on the installed package"
