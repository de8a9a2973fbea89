#!/usr/bin/env bash
# Fails when the program left files or folders under the temporary path.
# The shared picture spill folder (ZQTMP/VX) is kept by design; it must be
# empty.
set -euo pipefail

tmp=$1
base="$tmp/cameo-$(id -u)"
[ -d "$base" ] || exit 0
left=$(find "$base" -mindepth 1 \
  -not \( -type d \( -path "$base/ZQTMP" -o -path "$base/ZQTMP/VX" \) \) -print)
if [ -n "$left" ]; then
  echo "left behind under the temporary path:" >&2
  echo "$left" >&2
  exit 1
fi
