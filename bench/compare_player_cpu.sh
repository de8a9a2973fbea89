#!/usr/bin/env bash
# CPU taken by the whole player process while it plays the bundled demo in a
# window on a private X server, next to ffplay playing a 60 fps still movie
# of the same size with the same voice, and the player's CPU while paused
# and after the end. Prints percentages of one core and the ratio (ffplay /
# ours; above 1 means we take less).
# Needs Xvfb, xdotool, ffmpeg and ffplay (apt-get install xvfb xdotool ffmpeg).
#   bench/compare_player_cpu.sh [build folder with app/cameo and tools/cameo-tool]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cameo=$build/app/cameo
tool=$build/tools/cameo-tool
. "$root/bench/private_player_display.sh"
require_bench_programs compare_player_cpu Xvfb xdotool ffmpeg ffplay python3
start_private_display 1280x1024

model=$root/examples/demo.vxm
script=$root/examples/demo.vxs
"$tool" voice "$script" "$work/voice.wav" >/dev/null
"$tool" frame "$model" "$script" "$work/still.png" >/dev/null
ffmpeg -hide_banner -loglevel error -y -loop 1 -framerate 60 -i "$work/still.png" -i "$work/voice.wav" \
  -c:v libx264 -tune stillimage -pix_fmt yuv420p -c:a pcm_s16le -shortest "$work/still.mkv"

# Percent of one core that process $1 takes over the next $2 seconds.
cpu_percent() {
  python3 - "$1" "$2" <<'PY'
import os, sys, time
pid, seconds = int(sys.argv[1]), float(sys.argv[2])
def ticks():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])
start, t0 = ticks(), time.monotonic()
time.sleep(seconds)
used, wall = ticks() - start, time.monotonic() - t0
print(f"{100.0 * used / os.sysconf('SC_CLK_TCK') / wall:.1f}")
PY
}

# Runs "$@" in the background, measures 8 s from 2 s in, and stops it.
measure_playing() {
  "$@" >"$work/run.log" 2>&1 &
  local pid=$!
  sleep 2
  cpu_percent "$pid" 8
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

ours=$(measure_playing "$cameo" -play "$model" "$script")
ours_gl=$(SDL_RENDER_DRIVER=opengl measure_playing "$cameo" -play "$model" "$script")
peer=$(measure_playing ffplay -hide_banner -loglevel quiet -autoexit "$work/still.mkv")
peer_sw=$(SDL_RENDER_DRIVER=software measure_playing ffplay -hide_banner -loglevel quiet -autoexit "$work/still.mkv")

# Paused: Space two seconds in. Ended: the demo is 13 s long.
"$cameo" -play "$model" "$script" >"$work/run.log" 2>&1 &
pid=$!
sleep 2
window=$(xdotool search --sync --class cameo | head -n 1)
xdotool windowfocus --sync "$window" key space
sleep 0.5
paused=$(cpu_percent "$pid" 5)
xdotool key space
sleep 13
ended=$(cpu_percent "$pid" 5)
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

python3 - "$ours" "$ours_gl" "$peer" "$peer_sw" "$paused" "$ended" <<'PY'
import sys
ours, ours_gl, peer, peer_sw, paused, ended = map(float, sys.argv[1:])
def ratio(a, b):
    return f"{a / b:.2f}" if b > 0 else "inf"
print(f"cameo playing (its own renderer choice): {ours:5.1f} % of one core")
print(f"cameo playing (OpenGL forced):           {ours_gl:5.1f} %")
print(f"ffplay playing (its default renderer):   {peer:5.1f} %   ratio ffplay/cameo {ratio(peer, ours)}")
print(f"ffplay playing (software renderer):      {peer_sw:5.1f} %   ratio ffplay/cameo {ratio(peer_sw, ours)}")
print(f"cameo paused:                            {paused:5.1f} %")
print(f"cameo ended:                             {ended:5.1f} %")
PY
