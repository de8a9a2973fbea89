#!/usr/bin/env bash
# Times `cameo-tool voice` on scripts whose voice is three minutes of AMR-NB
# 12.2 kbit/s and three minutes of AAC-LC 44100 Hz stereo 128 kbit/s, next to
# ffmpeg decoding the same streams to WAV in the same run, and prints the
# ratios (ffmpeg time / our time; 1 or more means we are at least as fast).
# The streams are made at run time: the AMR-NB one by pack-script from a WAV
# that ffmpeg synthesises, the AAC one by ffmpeg's encoder.
# Needs ffmpeg and python3 (apt-get install ffmpeg python3).
#   bench/tool_voice_bench.sh [path to cameo-tool]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/release/tools/cameo-tool}
for peer in ffmpeg python3; do
  command -v "$peer" >/dev/null || { echo "tool_voice_bench: $peer is not installed" >&2; exit 1; }
done
[ -x "$tool" ] || { echo "tool_voice_bench: $tool not built; run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

# A voice-like signal: a gliding tone with its octave, swelling three times
# a second.
signal="(0.5+0.5*sin(2*PI*3*t))*(0.3*sin(2*PI*(140+40*sin(2*PI*0.7*t))*t)+0.15*sin(4*PI*(140+40*sin(2*PI*0.7*t))*t))"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "aevalsrc=$signal:s=8000:d=180" -c:a pcm_s16le "$work/voice.wav"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "aevalsrc=$signal|$signal*0.8:s=44100:d=180" \
  -c:a aac -b:a 128k -f adts "$work/voice.aac"

"$tool" pack-script -o "$work/amr.vxs" --voice "$work/voice.wav"
"$tool" pack-script -o "$work/aac.vxs" --voice "$work/voice.aac"

# The AMR file pack-script embedded, for ffmpeg to decode the same stream.
"$tool" info "$work/amr.vxs" | python3 -c '
import json, sys
chunk = [c for c in json.load(sys.stdin)["files"][0]["chunks"] if c["tag"] == "wac"][0]
data = open(sys.argv[1], "rb").read()[chunk["offset"] + 16 + 40 : chunk["offset"] + 16 + chunk["dwSize"]]
open(sys.argv[2], "wb").write(data)
' "$work/amr.vxs" "$work/voice.amr"

# Median wall time of seven runs of a command, in milliseconds.
median_ms() {
  python3 - "$@" <<'PY'
import statistics, subprocess, sys, time
times = []
for _ in range(7):
    start = time.perf_counter()
    subprocess.run(sys.argv[1:], check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    times.append((time.perf_counter() - start) * 1000)
print(f"{statistics.median(times):.2f}")
PY
}

amr_ours=$(median_ms "$tool" voice "$work/amr.vxs" "$work/ours-amr.wav")
amr_peer=$(median_ms ffmpeg -nostdin -y -i "$work/voice.amr" "$work/ffmpeg-amr.wav")
aac_ours=$(median_ms "$tool" voice "$work/aac.vxs" "$work/ours-aac.wav")
aac_peer=$(median_ms ffmpeg -nostdin -y -i "$work/voice.aac" "$work/ffmpeg-aac.wav")

python3 - "$amr_ours" "$amr_peer" "$aac_ours" "$aac_peer" <<'PY'
import sys
amr_ours, amr_peer, aac_ours, aac_peer = map(float, sys.argv[1:])
rows = [("AMR-NB 12.2 kbit/s, 3 min", amr_ours, amr_peer),
        ("AAC-LC 44.1 kHz stereo, 3 min", aac_ours, aac_peer)]
print(f"{'voice track':32} {'cameo-tool voice':>17} {'ffmpeg -i':>12}  {'ratio':>7}")
for label, ours, peer in rows:
    print(f"{label:32} {ours:14.1f} ms {peer:9.1f} ms  {peer / ours:6.2f}x")
print(f"slowest case: {min(amr_peer / amr_ours, aac_peer / aac_ours):.2f}x ffmpeg's speed")
PY
