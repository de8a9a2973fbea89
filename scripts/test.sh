#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite in the release and the
# sanitizer configuration, then checks that nothing was left in the
# temporary folder. Exits non-zero on any failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# A temporary folder of the run's own, so leftovers are seen and nothing of
# the user's is touched.
export TMPDIR
TMPDIR=$(mktemp -d)
trap 'rm -rf "$TMPDIR"' EXIT

for preset in release sanitize; do
  "$root/scripts/setup.sh" "$preset"
  ctest --preset "$preset" -j "$jobs"
done

"$root/scripts/check-leftovers.sh" "$TMPDIR"
