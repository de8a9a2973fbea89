#!/bin/bash
# Scores the mouth on the recorded speech of bench/lip_sync_reference (from
# the pocketsphinx-testdata and alsa-utils packages), beside a 10 ms
# loudness mouth. Run from the source folder after building the bench preset.
set -euo pipefail
build=${1:-build/bench}
exec "$build/bench/lip_sync_eval" bench/lip_sync_reference/*.tsv
