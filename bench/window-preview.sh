#!/usr/bin/env bash
# The preview window on two large text entries, offscreen: one line of
# 64 MiB, and 64 MiB of five-byte lines. For each, the time from asking for
# the preview until it is shown and painted, with the process's wall time
# and peak memory from /usr/bin/time -v. The archive is written once under
# build/window-preview (PREVIEW_DIR=DIR to keep it elsewhere).
# LIMIT=SECONDS (default 300) stops a run that takes longer.
#   bench/window-preview.sh
set -euo pipefail
cd "$(dirname "$0")/.."
command -v /usr/bin/time >/dev/null || { echo "window-preview: /usr/bin/time is missing (scripts/setup.sh)" >&2; exit 2; }
source scripts/bench-build.sh
bench_build pelkora-preview-bench
tool="$build/bench/pelkora-preview-bench"
data="${PREVIEW_DIR:-$build/window-preview}"
mkdir -p "$data"
archive="$data/text.big"
[ -f "$archive" ] || "$tool" write "$archive"
stats="$(mktemp)"
trap 'rm -f "$stats"' EXIT
for entry in one-line.txt short-lines.txt; do
  status=0
  QT_QPA_PLATFORM=offscreen /usr/bin/time -v -o "$stats" timeout "${LIMIT:-300}" "$tool" show "$archive" "$entry" \
    || status=$?
  ((status == 0)) || echo "$entry: stopped or failed (status $status)"
  sed -n -e 's/^\tElapsed (wall clock) time.*: /  wall time: /p' -e 's/^\tMaximum resident set size (kbytes): /  peak kB: /p' "$stats"
done
