#!/usr/bin/env bash
# Time from starting the player with -play to its first frame on the screen,
# and to playing, for the bundled demo and for the demo's model with a
# 10-minute and a 60-minute voice (the demo's voice looped, packed as AAC),
# on a private X server. The first frame is the first XDamage report on the
# player's window; playing is the first of five reports each within 50 ms
# of the one before (a still window is damaged once). Targets: the long
# voices' first frame at most 1.2 times the demo's, playing within 0.5 s
# of the first frame.
# Needs Xvfb, xdotool, ffmpeg and python3 (apt-get install xvfb xdotool ffmpeg).
#   bench/first_frame.sh [build folder with app/cameo and tools/cameo-tool] [rounds]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
rounds=${2:-3}
cameo=$build/app/cameo
tool=$build/tools/cameo-tool
. "$root/bench/private_player_display.sh"
require_bench_programs first_frame Xvfb xdotool ffmpeg python3
start_private_display 1280x1024

model=$root/examples/demo.vxm
script=$root/examples/demo.vxs
"$tool" voice "$script" "$work/voice.wav" >/dev/null
for minutes in 10 60; do
  ffmpeg -hide_banner -loglevel error -y -stream_loop -1 -i "$work/voice.wav" -t $((minutes * 60)) \
    "$work/voice$minutes.wav"
  "$tool" pack-script -o "$work/long$minutes.vxs" --voice "$work/voice$minutes.wav" >/dev/null
  rm "$work/voice$minutes.wav"
done

# Starts the player on script $1, waits for its window, and prints the
# seconds from the start to the first frame and to playing.
probe() {
  python3 - "$cameo" "$model" "$1" <<'PY'
import ctypes, struct, subprocess, sys, time
cameo, model, script = sys.argv[1:]
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
damage_lib = ctypes.cdll.LoadLibrary("libXdamage.so.1")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
event_base, error_base = ctypes.c_int(), ctypes.c_int()
if not damage_lib.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
    sys.exit("no XDamage on the server")
damage_lib.XDamageCreate.restype = ctypes.c_ulong
start = time.monotonic()
player = subprocess.Popen([cameo, "-play", model, script], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
window = None
while window is None and time.monotonic() - start < 20:
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(player.pid)], capture_output=True, text=True)
    ids = found.stdout.split()
    if ids:
        window = int(ids[-1])
    else:
        time.sleep(0.002)
if window is None:
    player.kill()
    sys.exit("no window")
damage = damage_lib.XDamageCreate(display, ctypes.c_ulong(window), 3)
x11.XFlush(display)
event = ctypes.create_string_buffer(192)
reports = []
while time.monotonic() - start < 60:
    while x11.XPending(display):
        x11.XNextEvent(display, event)
        if struct.unpack_from("i", event.raw)[0] == event_base.value:
            reports.append(time.monotonic() - start)
            damage_lib.XDamageSubtract(display, ctypes.c_ulong(damage), ctypes.c_ulong(0), ctypes.c_ulong(0))
    run = [t for i, t in enumerate(reports[:-4]) if all(reports[i + k + 1] - reports[i + k] < 0.05 for k in range(4))]
    if run:
        break
    time.sleep(0.001)
player.kill()
player.wait()
if not reports or not run:
    sys.exit("no frames")
print(f"{reports[0]:.3f} {run[0]:.3f}")
PY
}

demo=() ten=() sixty=()
for _ in $(seq "$rounds"); do
  demo+=("$(probe "$script")")
  ten+=("$(probe "$work/long10.vxs")")
  sixty+=("$(probe "$work/long60.vxs")")
done
python3 - "$rounds" "${demo[@]}" "${ten[@]}" "${sixty[@]}" <<'PY'
import statistics, sys
n = int(sys.argv[1])
runs = [tuple(map(float, r.split())) for r in sys.argv[2:]]
groups = {"demo": runs[:n], "10 min": runs[n:2 * n], "60 min": runs[2 * n:]}
base = statistics.median(r[0] for r in groups["demo"])
for name, rs in groups.items():
    first = statistics.median(r[0] for r in rs)
    playing = statistics.median(r[1] for r in rs)
    print(f"{name:>6}: first frame {first * 1000:6.0f} ms ({first / base:.2f}x the demo's), "
          f"playing {playing * 1000:6.0f} ms ({(playing - first) * 1000:.0f} ms after the first frame)"
          f" - median of {n} alternated runs")
PY
