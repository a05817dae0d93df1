#!/usr/bin/env bash
# How fast `quavertix render` is, as a multiple of real time: the demo track
# rendered to .mp4 and to PNG frames at 1280x720 and 1920x1080, on every core
# and on two (taskset -c 0,1 with LP_NUM_THREADS=2 for llvmpipe).
#
#   scripts/render_speed.sh [--build DIR] [--seconds S] [--runs N] [--lod L]
#                           [--quality Q] [--only mp4|png] [--sizes "1280x720 ..."]
#                           [--cores "all two"] [--jobs N]
#
# Each case is rendered `runs` times for S seconds (default 20) and once for
# 1 second; the table gives the median wall time, the multiple of real time of
# the whole command (S / wall), and the steady rate with the start-up left out
# ((S - 1) / (wall - wall of the 1-second render)). --build points at another
# build tree (with quavertix and vis_Quavertix.so in it) to measure it the same
# way; an older program without --quality (or --jobs) is run without it.
# --jobs N gives the render that many drawing processes (default: the
# program's own choice, from the processors it may use).
set -euo pipefail

build=build/default
seconds=20
runs=3
lod=3
quality=1
only=""
sizes="1280x720 1920x1080"
cores="all two"
jobs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --lod) lod=$2; shift 2 ;;
    --quality) quality=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "render_speed.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

program=$build/quavertix
plugin=$build/vis_Quavertix.so
[ -x "$program" ] && [ -f "$plugin" ] || { echo "render_speed.sh: no quavertix and vis_Quavertix.so in $build" >&2; exit 1; }
qualityOption=()
if "$program" --help | grep -q -- "--quality"; then qualityOption=(--quality "$quality"); fi
if [ -n "$jobs" ] && "$program" --help | grep -q -- "--jobs"; then qualityOption+=(--jobs "$jobs"); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds of one render.
timeRender() {  # cores format size seconds
  local out=$work/out.mp4
  [ "$2" = png ] && out=$work/frames/
  rm -rf "$work/out.mp4" "$work/frames"
  local prefix=(env QUAVERTIX_PLUGIN="$plugin")
  [ "$1" = two ] && prefix=(taskset -c 0,1 env LP_NUM_THREADS=2 QUAVERTIX_PLUGIN="$plugin")
  local start end
  start=$(date +%s.%N)
  "${prefix[@]}" "$program" render --demo --start 30 --seconds "$4" --seed 1 --lod "$lod" --size "$3" \
    "${qualityOption[@]}" -o "$out" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "quavertix render --demo, $seconds s at 60 fps, level of detail $lod, ${qualityOption[*]:-no --quality}; median of $runs"
"$program" --help | grep -q -- "--jobs" && [ -z "$jobs" ] && echo "drawing processes: the program's default"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %-10s %-5s %9s %9s %12s %12s\n' output size cores "wall s" "start s" "x real time" "steady x"
for format in mp4 png; do
  [ -n "$only" ] && [ "$only" != "$format" ] && continue
  for size in $sizes; do
    for core in $cores; do
      walls=""
      for _ in $(seq "$runs"); do walls="$walls $(timeRender "$core" "$format" "$size" "$seconds")"; done
      wall=$(echo $walls | tr ' ' '\n' | median)
      short=$(timeRender "$core" "$format" "$size" 1)
      awk -v f="$format" -v z="$size" -v c="$core" -v w="$wall" -v s="$short" -v n="$seconds" \
        'BEGIN {printf "%-5s %-10s %-5s %9.2f %9.2f %12.2f %12.2f\n", f, z, c, w, s, n / w, (n - 1) / (w - s)}'
    done
  done
done
