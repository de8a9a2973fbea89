#!/usr/bin/env bash
# Fails when a source file includes a header of a folder above its own in
# the layer order, or of another folder of its own rank. The order lives
# here and nowhere else: higher numbers sit above lower ones.
#   app, tools -> tools/inspect, tools/author, tools/export -> tools/common
#   -> content -> codec -> engine/view -> engine -> render -> image -> audio
#   -> store -> platform/ui -> platform -> common
# The tools' three job folders sit side by side over their shared plumbing
# (tools/common), with the dispatch in tools/ itself above them.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=(
  [app]=120 [tools]=120
  [tools/inspect]=115 [tools/author]=115 [tools/export]=115
  [tools/common]=110
  [content]=100
  [codec]=90
  [engine/view]=85
  [engine]=80
  [render]=75
  [image]=70
  [audio]=60
  [store]=50
  [platform/ui]=45
  [platform]=40
  [common]=30
)

# The layer a path lies in: the longest folder of the table it starts with.
layer_of() {
  local path=$1 best=""
  for folder in "${!rank[@]}"; do
    if [[ $path == "$folder"/* && ${#folder} -gt ${#best} ]]; then
      best=$folder
    fi
  done
  printf '%s' "$best"
}

status=0
while IFS= read -r file; do
  own=$(layer_of "$file")
  [ -n "$own" ] || continue
  while IFS=: read -r line header; do
    used=$(layer_of "$header")
    [ -n "$used" ] || continue
    if ((rank[$used] > rank[$own])) || { ((rank[$used] == rank[$own])) && [ "$used" != "$own" ]; }; then
      echo "$file:$line: $own includes $header, of $used above it" >&2
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(git ls-files -- '*.h' '*.cpp' | grep -v -e '^tests/' -e '^bench/' -e '^fuzz/' -e '^examples/')

# dlib, the face detector, belongs to the authoring side alone: the player
# never links it.
while IFS=: read -r file line _; do
  if [[ $file != tools/author/* ]]; then
    echo "$file:$line: includes dlib, which only tools/author may use" >&2
    status=1
  fi
done < <(git ls-files -- '*.h' '*.cpp' | xargs grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*<dlib/' || true)

if ((status == 0)); then
  echo "layers: every include points down the layer order"
fi
exit "$status"
