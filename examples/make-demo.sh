#!/usr/bin/env bash
# Rebuilds the bundled demo presentation, demo.vxm and demo.vxs, from
# material made here: a face, its mask and a background drawn with
# ImageMagick's drawing primitives, and a few sentences spoken by espeak-ng,
# all packed with cameo-tool (the voice is encoded to AMR-NB by pack-script).
#   examples/make-demo.sh [path to cameo-tool]
# Needs imagemagick and espeak-ng: apt-get install imagemagick espeak-ng
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/tools/cameo-tool}
# Debian names ImageMagick 6's binary convert-im6.q16; convert is its alias.
convert=$(command -v convert-im6.q16 || command -v convert || true)
[ -n "$convert" ] || { echo "make-demo: ImageMagick's convert is not installed" >&2; exit 1; }
command -v espeak-ng >/dev/null || { echo "make-demo: espeak-ng is not installed" >&2; exit 1; }
[ -x "$tool" ] || { echo "make-demo: $tool not built; run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

width=320
height=240

# The face: hair, head, ears, eyes, nose and a smiling mouth.
"$convert" -size ${width}x${height} xc:'#3a6ea5' \
  -fill '#5b3a1e' -draw 'ellipse 160,104 92,84 180,360' \
  -fill '#f1c27d' -stroke '#8d5524' -strokewidth 2 \
  -draw 'ellipse 160,128 76,92 0,360' \
  -draw 'ellipse 82,128 12,20 0,360' -draw 'ellipse 238,128 12,20 0,360' \
  -fill white -stroke '#333333' -draw 'ellipse 130,110 16,11 0,360' -draw 'ellipse 190,110 16,11 0,360' \
  -fill '#2e4a7d' -stroke none -draw 'circle 130,111 130,103' -draw 'circle 190,111 190,103' \
  -fill black -draw 'circle 130,111 130,107' -draw 'circle 190,111 190,107' \
  -fill none -stroke '#5b3a1e' -strokewidth 4 -draw 'arc 112,88 148,100 200,340' -draw 'arc 172,88 208,100 200,340' \
  -stroke '#8d5524' -strokewidth 2 -draw 'polyline 160,118 152,150 164,152' \
  -fill '#b5523b' -stroke '#7a2e20' -draw 'path "M 128,178 Q 160,206 192,178 Q 160,188 128,178 Z"' \
  -quality 90 "$work/face.jpg"

# The mask: opaque where the head, ears and hair are.
"$convert" -size ${width}x${height} xc:black -fill white \
  -draw 'ellipse 160,104 92,84 180,360' -draw 'ellipse 160,128 76,92 0,360' \
  -draw 'ellipse 82,128 12,20 0,360' -draw 'ellipse 238,128 12,20 0,360' \
  -blur 0x1 -colorspace Gray "$work/mask.png"

# The background: a sky with a sun over green hills.
"$convert" -size ${width}x${height} gradient:'#9fd3ff-#e8f6ff' \
  -fill '#ffe066' -draw 'circle 270,50 270,24' \
  -fill '#5fa35f' -draw 'ellipse 70,250 150,70 0,360' -fill '#4c8c4c' -draw 'ellipse 260,260 160,80 0,360' \
  -quality 85 "$work/background.jpg"

espeak-ng -v en -s 150 -w "$work/speech.wav" \
  "Hello, and welcome to the demo presentation. I am a face drawn with a few lines of code. \
My voice was made by a speech synthesiser and packed into the script file. Thank you for listening."

# A handful of keys on the first tracks: TRACK TIME V0 V1 V2 V3.
cat > "$work/keys.txt" <<'KEYS'
# track time v0 v1 v2 v3
0 0     0 0 0 0
0 1500  8 4 0 0
0 4000  0 0 0 0
0 6500  8 4 0 0
0 9000  0 0 0 0
3 0     0 0 0 0
3 3000  2 1 0 0
3 8000  0 0 0 0
KEYS

"$tool" pack-model -o "$here/demo.vxm" --foreground "$work/face.jpg" --mask "$work/mask.png" \
  --background "$work/background.jpg"
"$tool" pack-script -o "$here/demo.vxs" --voice "$work/speech.wav" --keys "$work/keys.txt"
"$tool" info "$here/demo.vxm" "$here/demo.vxs" >/dev/null
ls -l "$here/demo.vxm" "$here/demo.vxs"
