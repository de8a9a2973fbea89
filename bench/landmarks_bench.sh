#!/usr/bin/env bash
# Whole-process time of `cameo-tool landmarks` on a 12-megapixel photo (the
# portrait fixture upscaled to 4000x3000), and how much of it is reading
# the shape predictor: the same command on a 64x64 picture without a face
# costs start-up, the predictor and nothing else, and `--version` costs
# start-up alone. Prints the median of RUNS runs (default 5) of each, in
# seconds. Needs ImageMagick's convert (apt-get install imagemagick).
#   bench/landmarks_bench.sh [build folder with tools/cameo-tool] [RUNS]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-5}
tool=$build/tools/cameo-tool
command -v convert >/dev/null || { echo "landmarks_bench: convert is not installed" >&2; exit 1; }
[ -x "$tool" ] || { echo "landmarks_bench: $tool not built; run: cmake --preset release && cmake --build --preset release" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

# A 4:3 crop around the face, upscaled; a phone's 12-megapixel portrait.
convert "$root/tests/fixtures/photos/astronaut.jpg" -crop 320x240+0+0 +repage -resize 4000x3000! \
  -quality 92 "$work/photo-12mp.jpg"
convert -size 64x64 xc:'#8090a0' "$work/plain.jpg"

# The median wall-clock seconds of running the arguments runs times.
median_seconds() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] }'
}

"$tool" landmarks "$work/photo-12mp.jpg" >/dev/null || { echo "landmarks_bench: no face found in the 12-megapixel photo" >&2; exit 1; }
whole=$(median_seconds "$tool" landmarks "$work/photo-12mp.jpg")
predictor=$(median_seconds "$tool" landmarks "$work/plain.jpg")
startup=$(median_seconds "$tool" --version)
echo "landmarks, 12-megapixel photo (4000x3000), whole process: $whole s (target: at most 2.5 s)"
echo "of which start-up and reading the predictor file: $predictor s (start-up alone: $startup s)"
