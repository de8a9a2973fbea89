#!/usr/bin/env bash
# Rebuilds the bundled demo presentation, demo.vxm and demo.vxs, from
# material made here: a face, its mask, a background and the eye, teeth and
# tongue pictures drawn with ImageMagick's drawing primitives, the face's 68
# landmarks computed from the same shapes, a few sentences spoken by
# espeak-ng with their captions, and a few head, gaze and expression keys,
# all packed with cameo-tool (the voice is encoded to AAC by pack-script; the
# mouth follows it by lip sync, so there are no mouth keys).
#   examples/make-demo.sh [path to cameo-tool]
# Needs imagemagick and espeak-ng (scripts/setup.sh installs both).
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

width=480
height=360

# The face's shapes, shared by the drawing and the landmarks: the head
# ellipse (its lower half is the jaw line), the eyes, brows, nose and lips.
head_x=240 head_y=180 head_rx=112 head_ry=132
eye_lx=196 eye_rx=284 eye_y=160 eye_w=24 eye_h=13
brow_y=134 brow_w=28 brow_h=8
# Lips: outer upper, outer lower (right to left), inner upper, inner lower
# (right to left), as in the 68-point layout.
lip_outer_upper="196,266 208,258 225,254 240,257 255,254 272,258 284,266"
lip_outer_lower="272,276 256,282 240,284 224,282 208,276"
lip_inner_upper="200,266 220,264 240,265 260,264 280,266"
lip_inner_lower="260,264 240,265 220,264"
nose_bridge="240,172 240,186 240,200 240,214"
nose_base="226,224 233,227 240,229 247,227 254,224"

# The 68 landmarks and the pupils as JSON for pack-model --landmarks.
awk -v hx=$head_x -v hy=$head_y -v hrx=$head_rx -v hry=$head_ry \
    -v elx=$eye_lx -v erx=$eye_rx -v ey=$eye_y -v ew=$eye_w -v eh=$eye_h \
    -v by=$brow_y -v bw=$brow_w -v bh=$brow_h \
    -v lips="$lip_outer_upper $lip_outer_lower $lip_inner_upper $lip_inner_lower" \
    -v nose="$nose_bridge $nose_base" '
function add(x, y) { pts[n++] = sprintf("[%.2f, %.2f]", x, y) }
function addlist(list,    k, m, xy, i) {
    m = split(list, xy, " ")
    for (i = 1; i <= m; ++i) { split(xy[i], k, ","); add(k[1], k[2]) }
}
BEGIN {
    pi = atan2(0, -1)
    # Jaw: along the head ellipse from beside the left eye round the chin.
    for (i = 0; i <= 16; ++i) {
        a = (190 - i * 12.5) * pi / 180
        add(hx + hrx * cos(a), hy + hry * sin(a))
    }
    # Brows: arcs over the eyes, left to right.
    for (e = 0; e < 2; ++e)
        for (i = 0; i < 5; ++i) {
            a = (200 + i * 35) * pi / 180
            add((e ? erx : elx) + bw * cos(a), by + bh * sin(a))
        }
    addlist(nose)
    # Eyes: corners, upper lid, lower lid, on the eye ellipses.
    for (e = 0; e < 2; ++e)
        for (i = 0; i < 6; ++i) {
            a = (180 + i * 60) * pi / 180
            add((e ? erx : elx) + ew * cos(a), ey + eh * sin(a))
        }
    addlist(lips)
    printf "{\"landmarks\": [\n"
    for (i = 0; i < n; ++i) printf "  %s%s\n", pts[i], (i + 1 < n ? "," : "")
    printf "], \"pupils\": [[%d, %d], [%d, %d]]}\n", elx, ey, erx, ey
}' > "$work/landmarks.json"

lips_upper="$lip_outer_upper $(echo $lip_inner_upper | tr ' ' '\n' | tac | tr '\n' ' ')"
lips_lower="${lip_outer_upper##* } $lip_outer_lower ${lip_outer_upper%% *} ${lip_inner_upper%% *} \
$(echo $lip_inner_lower | tr ' ' '\n' | tac | tr '\n' ' ') ${lip_inner_upper##* }"

# The face: shoulders, neck, hair, head, ears, eyes, brows, nose and lips.
"$convert" -size ${width}x${height} xc:'#3a6ea5' \
  -fill '#2d6a4f' -stroke '#1d4a35' -strokewidth 2 -draw 'ellipse 240,410 200,96 0,360' \
  -fill '#e8b470' -stroke none -draw 'rectangle 208,250 272,330' \
  -fill '#5b3a1e' -draw "ellipse $head_x,150 136,124 180,360" -draw 'rectangle 104,150 376,220' \
  -fill '#f1c27d' -stroke '#8d5524' -strokewidth 2 \
  -draw "ellipse $head_x,$head_y $head_rx,$head_ry 0,360" \
  -draw 'ellipse 128,186 16,26 0,360' -draw 'ellipse 352,186 16,26 0,360' \
  -fill '#5b3a1e' -stroke none -draw "ellipse $head_x,62 104,40 0,360" \
  -fill white -stroke '#333333' -strokewidth 1.5 \
  -draw "ellipse $eye_lx,$eye_y $eye_w,$eye_h 0,360" -draw "ellipse $eye_rx,$eye_y $eye_w,$eye_h 0,360" \
  -fill '#2e4a7d' -stroke none -draw "circle $eye_lx,$eye_y $eye_lx,$((eye_y + 11))" \
  -draw "circle $eye_rx,$eye_y $eye_rx,$((eye_y + 11))" \
  -fill none -stroke '#5b3a1e' -strokewidth 5 \
  -draw "ellipse $eye_lx,$brow_y $brow_w,$brow_h 200,340" -draw "ellipse $eye_rx,$brow_y $brow_w,$brow_h 200,340" \
  -stroke '#b07a45' -strokewidth 2 -draw 'polyline 240,172 232,218' \
  -draw 'path "M 226,224 Q 240,236 254,224"' \
  -fill '#c0564a' -stroke '#8a3328' -strokewidth 1.5 \
  -draw "polygon $lips_upper" -draw "polygon $lips_lower" \
  -quality 90 "$work/face.jpg"

# The mask: opaque where the shoulders, neck, head, ears and hair are.
"$convert" -size ${width}x${height} xc:black -fill white \
  -draw 'ellipse 240,410 201,97 0,360' -draw 'rectangle 208,250 272,330' \
  -draw "ellipse $head_x,150 136,124 180,360" -draw 'rectangle 104,150 376,220' \
  -draw "ellipse $head_x,$head_y $((head_rx + 1)),$((head_ry + 1)) 0,360" \
  -draw 'ellipse 128,186 17,27 0,360' -draw 'ellipse 352,186 17,27 0,360' \
  -blur 0x1 -colorspace Gray "$work/mask.png"

# The eyeball behind the lids: an iris with its pupil and a highlight on
# transparency (the player fills the rest of the opening white). It is
# drawn 1.6 eye widths wide, centred on the pupil.
"$convert" -size 64x64 xc:none -fill '#2e4a7d' -stroke '#1c2f52' -strokewidth 1.5 -draw 'circle 32,32 32,41' \
  -fill '#4a70b0' -stroke none -draw 'circle 32,32 32,38' \
  -fill black -draw 'circle 32,32 32,36' -fill white -draw 'circle 35,29 35,31' \
  "$work/eye.png"

# The teeth: the upper row in the picture's top half and the lower row in
# its bottom half, drawn 1.1 inner-mouth widths wide.
"$convert" -size 88x28 xc:none -fill '#fbfaf2' -stroke '#c8c4b4' -strokewidth 1 \
  -draw 'roundrectangle 4,1 84,13 4,4' -draw 'roundrectangle 8,15 80,26 4,4' \
  -draw 'line 24,2 24,13' -draw 'line 34,2 34,13' -draw 'line 44,2 44,13' -draw 'line 54,2 54,13' -draw 'line 64,2 64,13' \
  -draw 'line 26,15 26,25' -draw 'line 36,15 36,25' -draw 'line 44,15 44,25' -draw 'line 52,15 52,25' -draw 'line 62,15 62,25' \
  "$work/teeth.png"

# The tongue: hung from its top edge's middle, 0.8 inner-mouth widths wide.
"$convert" -size 64x28 xc:none -fill '#d9707a' -stroke '#b04f5a' -strokewidth 1 \
  -draw 'ellipse 32,10 30,16 0,360' -stroke '#b04f5a' -draw 'line 32,4 32,18' "$work/tongue.png"

# The background: a sky with a sun over green hills.
"$convert" -size ${width}x${height} gradient:'#9fd3ff-#e8f6ff' \
  -fill '#ffe066' -draw 'circle 405,75 405,36' \
  -fill '#5fa35f' -draw 'ellipse 105,375 225,105 0,360' -fill '#4c8c4c' -draw 'ellipse 390,390 240,120 0,360' \
  -quality 85 "$work/background.jpg"

espeak-ng -v en -s 150 -w "$work/speech.wav" \
  "Hello, and welcome to the demo presentation. I am a face drawn with a few lines of code. \
My voice was made by a speech synthesiser, and my mouth follows it. Thank you for listening."

cat > "$work/captions.srt" <<'SRT'
1
00:00:00,100 --> 00:00:03,200
Hello, and welcome to the demo presentation.

2
00:00:03,300 --> 00:00:06,200
I am a face drawn with a few lines of code.

3
00:00:06,300 --> 00:00:10,600
My voice was made by a speech synthesiser,
and my mouth follows it.

4
00:00:10,800 --> 00:00:12,500
Thank you for listening.
SRT

# A smile: the mouth corners up and out, the lower lip a little up, the
# brows raised; offsets in thousandths of the distance between the eyes.
awk 'BEGIN {
    for (i = 0; i < 68; ++i) { dx[i] = 0; dy[i] = 0 }
    dx[48] = -60; dy[48] = -110; dx[54] = 60; dy[54] = -110
    dx[49] = -20; dy[49] = -50; dx[53] = 20; dy[53] = -50
    dx[59] = -30; dy[59] = -70; dx[55] = 30; dy[55] = -70
    dx[60] = -50; dy[60] = -100; dx[64] = 50; dy[64] = -100
    for (i = 17; i <= 26; ++i) dy[i] = -60
    printf "{\"offsets\": ["
    for (i = 0; i < 68; ++i) printf "%s[%d, %d]", (i ? ", " : ""), dx[i], dy[i]
    printf "]}\n"
}' > "$work/smile.json"

# Head, gaze and expression keys: TRACK TIME V0 V1 V2 V3. The mouth has no
# keys (lip sync), the lids none (natural blinking).
cat > "$work/keys.txt" <<'KEYS'
# track 2: gaze x, y
2 0     0 0 0 0
2 3200  0 0 0 0
2 3600  -500 -200 0 0
2 4600  -500 -200 0 0
2 5000  0 0 0 0
# track 3: yaw, pitch, roll in 0.1 degree
3 0     0 0 0 0
3 1500  60 -20 -30 0
3 3500  -80 20 40 0
3 6000  40 -30 0 0
3 8500  -50 10 -40 0
3 11000 0 0 0 0
# track 4: template, weight, blend ms
4 0     0 0 0 0
4 600   0 1000 500 0
4 3000  0 300 600 0
4 10800 0 1000 400 0
KEYS

"$tool" pack-model -o "$here/demo.vxm" --foreground "$work/face.jpg" --mask "$work/mask.png" \
  --background "$work/background.jpg" --eye "$work/eye.png" --teeth "$work/teeth.png" \
  --tongue "$work/tongue.png" --landmarks "$work/landmarks.json"
"$tool" pack-script -o "$here/demo.vxs" --voice "$work/speech.wav" --keys "$work/keys.txt" \
  --captions "$work/captions.srt" --expression smile="$work/smile.json"
"$tool" info "$here/demo.vxm" "$here/demo.vxs" >/dev/null
ls -l "$here/demo.vxm" "$here/demo.vxs"
