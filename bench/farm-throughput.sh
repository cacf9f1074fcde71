#!/usr/bin/env bash
# Throughput of a clip rendered by one lumivo-render process with every worker against
# lumivo-farm --local with 2, 4 and 8 processes, each on its share of the processors
# (the engine's task scheduler sizes itself to the processors a process may use). The
# configurations take turns, round after round, so that a change in the machine's speed
# touches them all alike; each figure is the fastest round.
#
#   bench/farm-throughput.sh [--build DIR] [--rounds R] [--output mp4|png] [--seconds S]
#                            [--size WxH] [--processes "2 4 8"]
#   taskset -c 0,1 bench/farm-throughput.sh ...   (the same on two processors)
set -euo pipefail

build=build rounds=1 output=mp4 seconds=20 size=1920x1080 processes="2 4 8"
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --processes) processes=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--rounds R] [--output mp4|png] [--seconds S] [--size WxH] [--processes LIST]" >&2; exit 2 ;;
  esac
done
render=$(cd "$build/bin" && pwd)/lumivo-render
farm=$(cd "$build/bin" && pwd)/lumivo-farm
[ -x "$render" ] && [ -x "$farm" ] || { echo "build lumivo-render and lumivo-farm first (make build)" >&2; exit 1; }
fps=30
frames=$((seconds * fps))
clip=(--preset Fountain --size "$size" --duration "$seconds" --fps "$fps" --quiet)
work=$(mktemp -d "${TMPDIR:-/tmp}/lumivo-farm-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

target() {
  if [ "$output" = png ]; then echo "$work/$1/f_%05d.png"; else echo "$work/$1/clip.mp4"; fi
}

# Seconds the configuration takes for the clip, from a clean folder.
run() {
  local name=$1
  rm -rf "${work:?}/$name" && mkdir -p "$work/$name"
  local start end
  start=$(date +%s.%N)
  if [ "$name" = one ]; then
    "$render" "${clip[@]}" -o "$(target "$name")" 2>/dev/null
  else
    "$farm" --local "${name#local}" "${clip[@]}" -o "$(target "$name")" >/dev/null 2>&1
  fi
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

configs=(one)
for p in $processes; do configs+=("local$p"); done
declare -A best
for round in $(seq "$rounds"); do
  for config in "${configs[@]}"; do
    t=$(run "$config")
    if [ -z "${best[$config]:-}" ] || [ "$(echo "$t < ${best[$config]}" | bc -l)" = 1 ]; then best[$config]=$t; fi
  done
  # The outputs must be the same bytes whichever way they were made.
  for config in "${configs[@]:1}"; do
    if [ "$output" = png ]; then
      diff -rq -x '*.farm' "$work/one" "$work/$config" >/dev/null || { echo "$config: frames differ" >&2; exit 1; }
    else
      cmp -s "$work/one/clip.mp4" "$work/$config/clip.mp4" || { echo "$config: clip differs" >&2; exit 1; }
    fi
  done
done

cpus=$(nproc)
echo "Fountain, $size, $seconds s at $fps fps ($frames frames) into $output; $cpus processors; fastest of $rounds round(s)"
printf '%-30s %9s %8s %9s\n' configuration seconds fps "vs one"
for config in "${configs[@]}"; do
  t=${best[$config]}
  if [ "$config" = one ]; then
    label="one process, $cpus workers"
  else
    p=${config#local}
    low=$((cpus / p)) high=$(((cpus + p - 1) / p))
    [ "$low" -lt 1 ] && low=1
    [ "$high" -lt 1 ] && high=1
    workers=$low
    [ "$low" != "$high" ] && workers="$low-$high"
    label="--local $p, $workers workers each"
  fi
  printf '%-30s %9.1f %8.1f %8.2fx\n' "$label" "$t" "$(echo "$frames / $t" | bc -l)" "$(echo "${best[one]} / $t" | bc -l)"
done
