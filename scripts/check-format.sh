#!/usr/bin/env bash
# Fails, naming each file, when a C++ source of the project is not laid out
# as .clang-format says. Debian's clang-format-14 is the one formatter, so
# every machine agrees; scripts/setup.sh installs it. With -i, formats the
# files in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "check-format: $formatter is missing; scripts/setup.sh installs it" >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
if [ "${1:-}" = "-i" ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi

# One run over every file; its complaints name the files that differ.
status=0
report=$("$formatter" --dry-run -Werror "${files[@]}" 2>&1) || status=1
unformatted=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
if ((status != 0)); then
  if [ -n "$unformatted" ]; then
    sed 's/^/not formatted: /' <<<"$unformatted" >&2
  else
    echo "$report" >&2
  fi
fi
if ((status == 0)); then
  echo "format: every source is formatted"
fi
exit "$status"
