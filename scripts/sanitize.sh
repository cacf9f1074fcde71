#!/usr/bin/env bash
# Builds Lumivo with sanitizers in build directories of their own and runs tests under
# them. Each argument names one stage; without arguments: asan tsan.
#   asan  Debug -O1 with AddressSanitizer and UndefinedBehaviorSanitizer, no recovery
#         from any finding; the whole CTest suite except the tests labelled no-sanitize
#         (those that drive Slurm, the editors or Python).
#   tsan  Debug -O1 with ThreadSanitizer; the tests labelled tsan (many engines on many
#         threads, bring-up, generators, worker counts, dlopen).
#   fuzz  clang build of the libFuzzer targets, the PNG and JPEG ones over libpng and
#         libjpeg-turbo built instrumented from Debian's sources (fetched once per build
#         tree); the interface target runs FUZZ_SECONDS (default 60), the seek-order
#         oracle SEEK_FUZZ_SECONDS (default 60) shared among the kernels, each image
#         decoder's IMAGE_FUZZ_SECONDS (default 15) from the seed corpus, then every
#         stored input is replayed.
# Every tree builds with warnings as errors.
# Environment: JOBS (default: nproc), ASAN_BUILD, TSAN_BUILD, FUZZ_BUILD (default
# build-asan, build-tsan, build-fuzz), FUZZ_SECONDS, SEEK_FUZZ_SECONDS, IMAGE_FUZZ_SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

JOBS=${JOBS:-$(nproc)}
ASAN_BUILD=${ASAN_BUILD:-build-asan}
TSAN_BUILD=${TSAN_BUILD:-build-tsan}
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
SEEK_FUZZ_SECONDS=${SEEK_FUZZ_SECONDS:-60}
IMAGE_FUZZ_SECONDS=${IMAGE_FUZZ_SECONDS:-15}
# One libFuzzer target per image decoder, and "image" for the format sniffing before them.
IMAGE_FUZZ_TARGETS=(png jpeg bmp tga gif image)

# Tests that run ffmpeg and melt with our frei0r plugin loaded into them, and OBS with our source.
HOST_PROGRAM_TESTS='^(Frei0rIn(Ffmpeg|Melt)\.|obs_studio_under_asan$)'

# Debug with -O1: fast enough to run the whole suite, with exact stacks.
configure() { # build-dir extra-cmake-args...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
        -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DLUMIVO_BUILD_BENCH=OFF -DLUMIVO_WERROR=ON "$@" >/dev/null
}

stage_asan() {
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: whole test suite ($ASAN_BUILD)"
  configure "$ASAN_BUILD" -DLUMIVO_SANITIZE=address,undefined
  cmake --build "$ASAN_BUILD" -j "$JOBS"
  export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd "$ASAN_BUILD" && ctest --output-on-failure -j "$JOBS" -LE no-sanitize -E "$HOST_PROGRAM_TESTS")
  # ffmpeg, melt and OBS are not built with the sanitizer, and its runtime must come first in
  # a process, so it is preloaded into them. Their own allocations are not ours to
  # answer for: leak detection is off there (the plugin's leaks are caught by the
  # in-process plugin tests above).
  local runtime
  runtime=$(gcc -print-file-name=libasan.so)
  (cd "$ASAN_BUILD" && LD_PRELOAD=$runtime ASAN_OPTIONS=detect_leaks=0 \
     ctest --output-on-failure -j "$JOBS" -LE no-sanitize -R "$HOST_PROGRAM_TESTS")
}

stage_tsan() {
  echo "== ThreadSanitizer: the tests labelled tsan ($TSAN_BUILD)"
  configure "$TSAN_BUILD" -DLUMIVO_SANITIZE=thread
  cmake --build "$TSAN_BUILD" -j "$JOBS" --target lumivo_tsan_tests
  # oneTBB is not instrumented, so the sanitizer cannot follow a task from one thread
  # to another: every parallel loop runs on the thread that called it (the tests that
  # vary the worker count still compare their results), and the engines' sharing
  # between host threads is what is checked. Suppressions: scripts/tsan-suppressions.txt.
  (cd "$TSAN_BUILD" && LUMIVO_TEST_MAX_PARALLELISM=1 \
     TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt" \
     ctest --output-on-failure -j "$JOBS" -L tsan -LE no-sanitize)
}

# libpng and libjpeg-turbo from Debian's sources, compiled with the fuzzers' coverage and
# sanitizers into a prefix of their own, so that the PNG and JPEG targets reach into the
# libraries rather than stopping at our wrappers. apt fetches the sources through the
# archive's signed index with lists of its own: the system's sources stay as they are.
# libjpeg-turbo's SIMD code is left out (it is assembly, which nothing instruments).
build_instrumented_image_libraries() { # prefix
  local prefix=$1 work codename
  [ -f "$prefix/complete" ] && return 0
  work=$(realpath -m "$FUZZ_BUILD/image-libraries") # apt takes relative paths from /etc/apt
  rm -rf "$work" "$prefix"
  mkdir -p "$work"/apt/{lists,cache/archives}/partial "$work"/apt/parts "$work/sources" "$prefix"/{include,lib}
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  printf 'deb-src http://deb.debian.org/debian %s main\ndeb-src http://deb.debian.org/debian-security %s-security main\n' \
    "$codename" "$codename" >"$work/apt/sources.list"
  local apt=(apt-get -qq -o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts="$work/apt/parts"
             -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
  "${apt[@]}" update
  (cd "$work/sources" && "${apt[@]}" -o APT::Sandbox::User=root source libpng1.6 libjpeg-turbo >/dev/null)
  local flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
  local common=(-G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_C_FLAGS="$flags" -DCMAKE_BUILD_TYPE=None)
  cmake -S "$work"/sources/libpng1.6-*/ -B "$work/png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/png" -j "$JOBS" >/dev/null
  cmake --install "$work/png" >/dev/null
  local jpeg=("$work"/sources/libjpeg-turbo-*/)
  cmake -S "$jpeg" -B "$work/jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
  cmake --build "$work/jpeg" -j "$JOBS" --target jpeg-static >/dev/null
  cp "$work/jpeg/libjpeg.a" "$prefix/lib/"
  cp "$work/jpeg/jconfig.h" "$jpeg"/{jpeglib.h,jmorecfg.h,jerror.h} "$prefix/include/"
  touch "$prefix/complete"
}

stage_fuzz() {
  echo "== libFuzzer: ${FUZZ_SECONDS}s for the interface, ${SEEK_FUZZ_SECONDS}s for the seek order, ${IMAGE_FUZZ_SECONDS}s per image decoder and the host texts, then replay of every stored input ($FUZZ_BUILD)"
  bash scripts/install-deps.sh fuzz
  local libraries
  libraries=$(realpath -m "$FUZZ_BUILD/instrumented")
  build_instrumented_image_libraries "$libraries"
  cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DLUMIVO_BUILD_FUZZ=ON -DLUMIVO_FUZZ_IMAGE_LIBRARIES="$libraries" \
        -DLUMIVO_BUILD_BENCH=OFF -DLUMIVO_WERROR=ON >/dev/null
  cmake --build "$FUZZ_BUILD" -j "$JOBS" --target "${IMAGE_FUZZ_TARGETS[@]/#/lumivo_fuzz_}" lumivo_fuzz_interface \
        lumivo_fuzz_seek_order lumivo_fuzz_host_text lumivo_fuzz_description lumivo lumivo_media
  local bin=$FUZZ_BUILD/bin corpus=tests/fuzz/corpus work target
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  # New inputs go to the scratch directory (the first one); the stored corpus is read only.
  # A crash leaves its input as crash-* in the current directory: keep it under
  # tests/fuzz/regressions/<format>/ once the fault is mended.
  for target in "${IMAGE_FUZZ_TARGETS[@]}"; do
    local inputs=("$corpus/$target") dict=() stored
    [ "$target" = image ] && inputs=("$corpus"/{png,jpeg,bmp,tga,gif})
    for stored in tests/fuzz/regressions/{png,jpeg,bmp,tga,gif}; do
      [[ -d $stored && ($target = image || $stored = */$target) ]] && inputs+=("$stored")
    done
    [ -f "tests/fuzz/$target.dict" ] && dict=(-dict="tests/fuzz/$target.dict")
    mkdir "$work/$target"
    "$bin/lumivo_fuzz_$target" -max_total_time="$IMAGE_FUZZ_SECONDS" -timeout=5 -rss_limit_mb=2048 "${dict[@]}" \
      -print_final_stats=1 "$work/$target" "${inputs[@]}"
    "$bin/lumivo_fuzz_$target" -runs=0 "${inputs[@]}"
  done
  mkdir "$work/interface"
  "$bin/lumivo_fuzz_interface" -max_total_time="$FUZZ_SECONDS" -timeout=30 -rss_limit_mb=2048 \
    -max_len=512 -print_final_stats=1 "$work/interface" "$corpus/interface"
  "$bin/lumivo_fuzz_interface" -runs=0 -timeout=30 tests/fuzz/regressions/interface "$corpus/interface"

  # Frames as pure functions of the state-setting calls, on every kernel this machine runs:
  # the seconds shared among them, then every stored input replayed on each.
  local isas=() isa stored_seek=("$corpus/seek_order")
  [ -d tests/fuzz/regressions/seek_order ] && stored_seek+=(tests/fuzz/regressions/seek_order)
  for isa in portable avx2 avx512; do
    # The engine says so when this processor does not run a kernel that was asked for.
    LUMIVO_ISA=$isa "$bin/lumivo_fuzz_seek_order" -runs=0 "$corpus/seek_order" 2>&1 | grep -q "does not run it" ||
      isas+=("$isa")
  done
  for isa in "${isas[@]}"; do
    mkdir "$work/seek_order_$isa"
    LUMIVO_ISA=$isa "$bin/lumivo_fuzz_seek_order" -max_total_time=$((SEEK_FUZZ_SECONDS / ${#isas[@]})) -timeout=30 \
      -rss_limit_mb=2048 -max_len=256 -print_final_stats=1 "$work/seek_order_$isa" "${stored_seek[@]}"
    LUMIVO_ISA=$isa "$bin/lumivo_fuzz_seek_order" -runs=0 -timeout=30 "${stored_seek[@]}"
  done
  mkdir "$work/host_text"
  "$bin/lumivo_fuzz_host_text" -max_total_time="$IMAGE_FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -max_len=512 \
    -print_final_stats=1 "$work/host_text" "$corpus/host_text"
  "$bin/lumivo_fuzz_host_text" -runs=0 "$corpus/host_text"
  # Effect descriptions: the reader on any text, generated valid ones modelled and drawn.
  mkdir "$work/description"
  "$bin/lumivo_fuzz_description" -max_total_time="$IMAGE_FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$work/description" "$corpus/description"
  "$bin/lumivo_fuzz_description" -runs=0 "$corpus/description"
}

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(asan tsan)
for stage in "${stages[@]}"; do
  case $stage in
    asan | tsan | fuzz) "stage_$stage" ;;
    *) echo "usage: scripts/sanitize.sh [asan] [tsan] [fuzz]" >&2; exit 2 ;;
  esac
done
echo "== sanitize: ${stages[*]} passed"
