#!/usr/bin/env bash
# Times `cameo-tool render` of the demo to MP4 next to ffmpeg's own command
# line encoding the identical frames from a pipe with the same settings
# (H.264 CRF 20 preset veryfast, AAC), at 640x480 and 1280x720, in one run,
# the two taking turns, both on two cores (taskset -c 0,1) and both on all
# of them. Prints the median ratio of 5 pairs (our time / ffmpeg's; at most
# 1.0 on two cores is the target) and the real-time factor (seconds of
# video per second of work).
# The peer's frames are the PNGs of `render --frames` turned into raw BGRA
# once beforehand. Needs ffmpeg, python3 and taskset (util-linux).
#   bench/compare_render.sh [path to cameo-tool]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/release/tools/cameo-tool}
for peer in ffmpeg python3 taskset; do
  command -v "$peer" >/dev/null || { echo "compare_render: $peer is not installed" >&2; exit 1; }
done
[ -x "$tool" ] || { echo "compare_render: $tool not built; run scripts/setup.sh" >&2; exit 1; }

model=$root/examples/demo.vxm
script=$root/examples/demo.vxs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

"$tool" voice "$script" "$work/voice.wav"

for size in 640x480 1280x720; do
  "$tool" render "$model" "$script" --frames "$work/frames-$size" --size "$size" --quiet
  ffmpeg -hide_banner -loglevel error -y -framerate 30 -i "$work/frames-$size/frame-%06d.png" \
    -f rawvideo -pix_fmt bgra "$work/frames-$size.bgra"
  rm -rf "$work/frames-$size"

  python3 - "$tool" "$model" "$script" "$work" "$size" <<'PY'
import json, os, statistics, subprocess, sys, time

tool, model, script, work, size = sys.argv[1:]
ours = [tool, "render", model, script, f"{work}/ours.mp4", "--size", size, "--quiet"]
peer = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size,
        "-r", "30", "-i", "-", "-i", f"{work}/voice.wav", "-c:v", "libx264", "-crf", "20", "-preset",
        "veryfast", "-c:a", "aac", f"{work}/peer.mp4"]
raw = f"{work}/frames-{size}.bgra"

# Wall seconds of one run; the peer reads the raw frames on its input.
def timed(command, feed=False, pin=None):
    if pin:
        command = ["taskset", "-c", pin] + command
    with open(raw if feed else os.devnull, "rb") as frames:
        start = time.perf_counter()
        subprocess.run(command, check=True, stdin=frames, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start

timed(ours); timed(peer, feed=True)
seconds = None
for pin, cores in (("0,1", 2), (None, len(os.sched_getaffinity(0)))):
    ratios, mine, theirs = [], [], []
    for _ in range(5):
        a = timed(ours, pin=pin); b = timed(peer, feed=True, pin=pin)
        mine.append(a); theirs.append(b); ratios.append(a / b)
    if seconds is None:
        seconds = float(json.loads(subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json", f"{work}/ours.mp4"],
            capture_output=True, text=True).stdout)["format"]["duration"])
    print(f"{size} on {cores} cores: render {statistics.median(mine):.3f} s, ffmpeg {statistics.median(theirs):.3f} s, "
          f"ratio {statistics.median(ratios):.2f}{' (target at most 1.00)' if cores == 2 else ''}, "
          f"real-time factor {seconds / statistics.median(mine):.1f} ({seconds:.2f} s of video)")
PY
  rm -f "$work/frames-$size.bgra"
done
