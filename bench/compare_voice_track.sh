#!/usr/bin/env bash
# Times opening a script whose voice is three minutes of AMR-NB 12.2 kbit/s
# and one of AAC-LC 44100 Hz stereo 128 kbit/s, next to `ffmpeg -i in.amr
# out.wav` and `ffmpeg -i in.aac out.wav` on the same streams, and prints the
# ratios (peer time / our time; 1 or more means we are at least as fast).
# Needs ffmpeg (apt-get install ffmpeg).
#   bench/compare_voice_track.sh [path to voice_track_bench] [extra benchmark flags...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/bench/bench/voice_track_bench}
shift || true
for tool in ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "compare_voice_track: $tool is not installed" >&2; exit 1; }
done
if [ ! -x "$bench" ]; then
  echo "compare_voice_track: $bench not built; run: cmake --preset bench && cmake --build --preset bench" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VOICE_BENCH_DIR=$work TMPDIR=$work

# Three minutes of a voice-like stereo signal, encoded with ffmpeg's AAC
# encoder; the benchmark makes voice.amr itself with the AMR-NB encoder.
ffmpeg -hide_banner -loglevel error -y -f lavfi \
  -i "aevalsrc=(0.5+0.5*sin(2*PI*3*t))*(0.3*sin(2*PI*(140+40*sin(2*PI*0.7*t))*t)+0.15*sin(4*PI*(140+40*sin(2*PI*0.7*t))*t))|(0.5+0.5*cos(2*PI*3*t))*0.3*sin(2*PI*(180+30*sin(2*PI*0.5*t))*t):s=44100:d=180" \
  -c:a aac -b:a 128k -f adts "$work/voice.aac"

"$bench" --benchmark_format=json --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/ours.json" --benchmark_out_format=json "$@" >/dev/null

# Wall time of the fastest of five runs of a command, in milliseconds: the
# figure least disturbed by other load, as for the benchmark's own "min".
peer_ms() {
  python3 - "$@" <<'PY'
import subprocess, sys, time
times = []
for _ in range(5):
    start = time.perf_counter()
    subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append((time.perf_counter() - start) * 1000)
print(f"{min(times):.2f}")
PY
}

amr_peer=$(peer_ms ffmpeg -nostdin -y -i "$work/voice.amr" "$work/ffmpeg.wav")
aac_peer=$(peer_ms ffmpeg -nostdin -y -i "$work/voice.aac" "$work/ffmpeg-aac.wav")

python3 - "$work/ours.json" "$amr_peer" "$aac_peer" <<'PY'
import json, sys
runs = {b["run_name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "min"}
rows = [("AMR-NB 12.2 kbit/s, 3 min", "BM_LoadAmrVoice", "ffmpeg -i in.amr out.wav", float(sys.argv[2])),
        ("AAC-LC 44.1 kHz stereo, 3 min", "BM_LoadAacVoice", "ffmpeg -i in.aac out.wav", float(sys.argv[3]))]
print(f"{'voice track':32} {'LoadScript':>12} {'peer':>12}  {'ratio':>7}  peer command")
worst = None
for label, name, command, peer in rows:
    ours = runs.get(name)
    if ours is None:
        print(f"{label:32} missing result")
        sys.exit(1)
    ratio = peer / ours
    worst = ratio if worst is None else min(worst, ratio)
    print(f"{label:32} {ours:9.1f} ms {peer:9.1f} ms  {ratio:6.2f}x  {command}")
print(f"slowest case: {worst:.2f}x the peer's speed")
PY
