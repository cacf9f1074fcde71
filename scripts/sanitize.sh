#!/usr/bin/env bash
# Builds Lumivo with sanitizers in build directories of their own and runs tests under
# them. Each argument names one stage; without arguments: asan tsan.
#   asan  Debug -O1 with AddressSanitizer and UndefinedBehaviorSanitizer, no recovery
#         from any finding; the whole CTest suite except the tests labelled no-sanitize
#         (those that drive Slurm, the editors or Python).
#   tsan  Debug -O1 with ThreadSanitizer; the tests labelled tsan (many engines on many
#         threads, bring-up, generators, worker counts, dlopen).
#   fuzz  clang build of the libFuzzer targets; the interface target runs FUZZ_SECONDS
#         (default 60), each image decoder's IMAGE_FUZZ_SECONDS (default 15) from the
#         seed corpus, then every stored input is replayed.
# Every tree builds with warnings as errors.
# Environment: JOBS (default: nproc), ASAN_BUILD, TSAN_BUILD, FUZZ_BUILD (default
# build-asan, build-tsan, build-fuzz), FUZZ_SECONDS, IMAGE_FUZZ_SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

JOBS=${JOBS:-$(nproc)}
ASAN_BUILD=${ASAN_BUILD:-build-asan}
TSAN_BUILD=${TSAN_BUILD:-build-tsan}
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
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

stage_fuzz() {
  echo "== libFuzzer: ${FUZZ_SECONDS}s for the interface, ${IMAGE_FUZZ_SECONDS}s per image decoder, then replay of every stored input ($FUZZ_BUILD)"
  cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DLUMIVO_BUILD_FUZZ=ON -DLUMIVO_BUILD_BENCH=OFF -DLUMIVO_WERROR=ON >/dev/null
  cmake --build "$FUZZ_BUILD" -j "$JOBS" --target "${IMAGE_FUZZ_TARGETS[@]/#/lumivo_fuzz_}" lumivo_fuzz_interface \
        lumivo_media
  local bin=$FUZZ_BUILD/bin corpus=tests/fuzz/corpus work target
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  # New inputs go to the scratch directory (the first one); the stored corpus is read only.
  # A crash leaves its input as crash-* in the current directory: keep it under
  # tests/fuzz/regressions/<format>/ once the fault is mended.
  for target in "${IMAGE_FUZZ_TARGETS[@]}"; do
    local inputs=("$corpus/$target") dict=()
    [ "$target" = image ] && inputs=("$corpus"/{png,jpeg,bmp,tga,gif})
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
