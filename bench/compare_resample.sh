#!/usr/bin/env bash
# Runs the 24-bit resampler on one thread next to ImageMagick's single-threaded triangle
# resize in one run and prints both times per case and how many times
# faster ZoomResample is; then the 4096x4096 reduction on every core next to
# libvips' vips_resize (its own threads) and next to the memory floor, the
# time every core takes to read the source once (targets: faster than vips,
# at most 3 times the floor).
#   bench/compare_resample.sh [path to zoom_resample_bench] [extra benchmark flags...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/bench/bench/zoom_resample_bench}
shift || true
if [ ! -x "$bench" ]; then
  echo "compare_resample: $bench not built; run: cmake --preset bench && cmake --build --preset bench" >&2
  exit 1
fi

"$bench" --benchmark_format=csv --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@" 2>/dev/null |
  awk -F, '
    # Rows look like "BM_ZoomResample/<case>/real_time_median",iterations,real_time,cpu_time,unit,bytes_per_second,...
    $1 ~ /_median"?$/ {
      name = $1; gsub(/"/, "", name)
      split(name, part, "/")
      kind = part[1]; shape = part[2]
      time[kind, shape] = $3; unit[shape] = $5; rate[kind, shape] = $6
      if (!(shape in seen)) { seen[shape] = 1; order[++n] = shape }
    }
    END {
      printf "%-24s %14s %14s %9s %14s\n", "case", "ZoomResample", "ImageMagick", "ratio", "zoom MB/s"
      worst = 0
      for (i = 1; i <= n; ++i) {
        s = order[i]
        z = time["BM_ZoomResample", s]; m = time["BM_MagickTriangle", s]
        if (z == "" || m == "" || z + 0 == 0) { printf "%-24s missing result\n", s; worst = -1; continue }
        ratio = m / z
        printf "%-24s %11.2f %-2s %11.2f %-2s %8.2fx %14.1f\n", s, z, unit[s], m, unit[s], ratio,
               rate["BM_ZoomResample", s] / 1e6
        if (worst == 0 || ratio < worst) worst = ratio
      }
      if (worst > 0) printf "slowest case: %.2fx faster than ImageMagick\n", worst
      s = "4096x4096_to_1024x1024"
      z = time["BM_ZoomResampleAllCores", s]; v = time["BM_VipsResize", s]; f = time["BM_ReadSourceOnce", s]
      if (z == "" || v == "" || f == "") { print "all-core case: missing result"; exit 1 }
      printf "%s on every core: %.2f %s, vips_resize %.2f %s (%.2fx faster), memory floor %.2f %s (%.2fx the floor)\n",
             s, z, unit[s], v, unit[s], v / z, f, unit[s], z / f
      exit worst < 0
    }'
