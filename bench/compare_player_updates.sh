#!/usr/bin/env bash
# Screen updates a second and CPU of the whole player process while it
# plays the demo scaled to big faces (1920x1080 and 1024x1024) on a private
# X server of 2048x1280, next to ffplay playing the same presentation
# rendered to a 60 fps movie, the two taking turns in one run. The updates
# are counted by an XDamage client on each program's window, not by the
# program. Targets: 60 updates a second, the player at most 100 % of one
# core at 1920x1080 and 50 % at 1024x1024.
# Needs Xvfb, xdotool, ffmpeg, ffplay, ImageMagick's convert and python3
# (apt-get install xvfb xdotool ffmpeg imagemagick).
#   bench/compare_player_updates.sh [build folder with app/cameo and tools/cameo-tool] [rounds]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
rounds=${2:-3}
cameo=$build/app/cameo
tool=$build/tools/cameo-tool
convert=$(command -v convert-im6.q16 || command -v convert || true)
. "$root/bench/private_player_display.sh"
require_bench_programs compare_player_updates Xvfb xdotool ffplay python3 "$convert"
start_private_display 2048x1280

model=$root/examples/demo.vxm
script=$root/examples/demo.vxs
mkdir "$work/pictures"
"$tool" pictures "$model" "$work/pictures" >/dev/null
"$tool" info "$model" > "$work/info.json"

# The demo's model stretched to WxH: every picture and landmark scaled.
scaled_model() {
  local size=$1 out=$2 dir=$work/$1
  mkdir -p "$dir"
  python3 - "$work/info.json" "$size" "$dir" <<'PY'
import json, sys
info, size, out = sys.argv[1:]
model = json.load(open(info))["files"][0]["model"]
fg = model["pictures"]["foreground"]
w, h = map(int, size.split("x"))
sx, sy = w / fg["width"], h / fg["height"]
points = model["control_points"]
scale = lambda ps: [[x * sx, y * sy] for x, y in ps]
json.dump({"landmarks": scale(points["landmarks"]), "pupils": scale(points["pupils"])},
          open(f"{out}/landmarks.json", "w"))
open(f"{out}/scale", "w").write(f"{sx} {sy}\n")
PY
  read -r sx sy < "$dir/scale"
  local args=()
  for name in foreground mask background eye teeth tongue; do
    [ -f "$work/pictures/$name.png" ] || continue
    case $name in
      foreground|mask|background) "$convert" "$work/pictures/$name.png" -resize "${size}!" "$dir/$name.png" ;;
      *) "$convert" "$work/pictures/$name.png" -resize "$(python3 -c "print(f'{100 * $sx:.2f}%x{100 * $sy:.2f}%')")" \
           "$dir/$name.png" ;;
    esac
    args+=("--$name" "$dir/$name.png")
  done
  # Its warning about a big foreground is what this bench is about.
  "$tool" pack-model -o "$out" "${args[@]}" --landmarks "$dir/landmarks.json" >/dev/null 2>"$dir/pack.log" ||
    { cat "$dir/pack.log" >&2; exit 1; }
}

# Counts the XDamage reports on window $1 and the CPU of process $2 over
# $3 seconds: "updates_per_second cpu_percent".
count_updates() {
  python3 - "$@" <<'PY'
import ctypes, os, struct, sys, time
window, pid, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
damage_lib = ctypes.cdll.LoadLibrary("libXdamage.so.1")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
event_base, error_base = ctypes.c_int(), ctypes.c_int()
if not damage_lib.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
    sys.exit("no XDamage on the server")
damage_lib.XDamageCreate.restype = ctypes.c_ulong
report_non_empty = 3
damage = ctypes.c_ulong(damage_lib.XDamageCreate(display, ctypes.c_ulong(window), report_non_empty))
def ticks():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])
event = ctypes.create_string_buffer(192)
updates, start_ticks, start = 0, ticks(), time.monotonic()
while time.monotonic() - start < seconds:
    while x11.XPending(display):
        x11.XNextEvent(display, event)
        if struct.unpack_from("i", event.raw)[0] == event_base.value:
            updates += 1
            damage_lib.XDamageSubtract(display, damage, ctypes.c_ulong(0), ctypes.c_ulong(0))
    time.sleep(0.001)
wall = time.monotonic() - start
cpu = 100.0 * (ticks() - start_ticks) / os.sysconf("SC_CLK_TCK") / wall
print(f"{updates / wall:.1f} {cpu:.1f}")
PY
}

# Runs "$@", finds its biggest window, measures 6 s from 2 s in, stops it.
measure() {
  "$@" >"$work/run.log" 2>&1 &
  local pid=$! window
  sleep 2
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | while read -r w; do
    eval "$(xdotool getwindowgeometry --shell "$w")"; echo "$((WIDTH * HEIGHT)) $w"; done | sort -n | tail -n 1 |
    cut -d' ' -f2)
  if [ -n "$window" ]; then count_updates "$window" "$pid" 6; else echo "0 0"; fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

for size in 1920x1080 1024x1024; do
  scaled_model "$size" "$work/big.vxm"
  "$tool" render "$work/big.vxm" "$script" "$work/big.mp4" --fps 60 --quiet
  ours=() peer=()
  for _ in $(seq "$rounds"); do
    ours+=("$(measure "$cameo" -play "$work/big.vxm" "$script")")
    peer+=("$(measure ffplay -hide_banner -loglevel quiet -autoexit "$work/big.mp4")")
  done
  python3 - "$size" "${#ours[@]}" "${ours[@]}" "${peer[@]}" <<'PY'
import statistics, sys
size, n = sys.argv[1], int(sys.argv[2])
runs = [tuple(map(float, r.split())) for r in sys.argv[3:]]
ours, peer = runs[:n], runs[n:]
med = lambda rs, i: statistics.median(r[i] for r in rs)
print(f"{size}: cameo {med(ours, 0):.1f} updates/s at {med(ours, 1):.1f} % of one core; "
      f"ffplay {med(peer, 0):.1f} updates/s at {med(peer, 1):.1f} % (median of {n} alternated runs)")
PY
done
