#!/usr/bin/env bash
# Peak memory and speed of `cameo-tool lipsync` on a 30-minute and a 3-hour
# 16 kHz voice: the read-book recordings of pocketsphinx-testdata repeated
# end to end with sox, for each output format. Targets: at most 80 MB and at
# least 1000 times real time.
#   bench/lip_sync_memory.sh [path to cameo-tool]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/release/tools/cameo-tool}
recordings=/usr/share/pocketsphinx/test/data/librivox
command -v sox >/dev/null || { echo "lip_sync_memory: sox is not installed" >&2; exit 1; }
[ -d "$recordings" ] || { echo "lip_sync_memory: pocketsphinx-testdata is not installed" >&2; exit 1; }
[ -x "$tool" ] || { echo "lip_sync_memory: $tool not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox "$recordings"/*.wav -r 16000 "$work/book.wav"
repeats=$(awk -v d="$(soxi -D "$work/book.wav")" 'BEGIN { print int(1800 / d) + 1 }')
sox $(for _ in $(seq "$repeats"); do echo "$work/book.wav"; done) "$work/30min.wav" trim 0 1800
sox $(for _ in 1 2 3 4 5 6; do echo "$work/30min.wav"; done) "$work/3h.wav"

for voice in 30min:1800 3h:10800; do
  name=${voice%%:*}
  seconds=${voice##*:}
  for format in keys tsv json; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$tool" lipsync --format "$format" "$work/$name.wav" \
      -o "$work/out"
    read -r elapsed kilobytes < "$work/time"
    awk -v n="$name" -v f="$format" -v e="$elapsed" -v k="$kilobytes" -v s="$seconds" \
      'BEGIN { printf "%-6s %-5s peak %6.1f MB  %6.2f s  %5.0fx real time\n", n, f, k / 1024, e, s / (e > 0 ? e : 0.01) }'
  done
done
