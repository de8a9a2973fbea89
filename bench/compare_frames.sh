#!/usr/bin/env bash
# Times `cameo-tool render --frames` of the demo at 1280x720 next to the MP4
# render of the same presentation at that size, taking turns, three runs
# each. Prints the medians and their ratio (frames / movie; at most 2 is the
# target) and the cores used.
#   bench/compare_frames.sh [path to cameo-tool]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/release/tools/cameo-tool}
[ -x "$tool" ] || { echo "compare_frames: $tool not built; run scripts/setup.sh" >&2; exit 1; }
command -v python3 >/dev/null || { echo "compare_frames: python3 is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

python3 - "$tool" "$root/examples/demo.vxm" "$root/examples/demo.vxs" "$work" <<'PY'
import os, statistics, subprocess, sys, time

tool, model, script, work = sys.argv[1:]
runs = {
    "movie": [tool, "render", model, script, f"{work}/demo.mp4", "--size", "1280x720", "--quiet"],
    "frames": [tool, "render", model, script, "--frames", f"{work}/frames", "--size", "1280x720", "--quiet"],
}
times = {name: [] for name in runs}
for _ in range(3):
    for name, command in runs.items():
        start = time.monotonic()
        subprocess.run(command, check=True)
        times[name].append(time.monotonic() - start)
movie = statistics.median(times["movie"])
frames = statistics.median(times["frames"])
print(f"cores {os.cpu_count()}: movie {movie:.2f} s, frames {frames:.2f} s, ratio {frames / movie:.2f} (target <= 2)")
PY
