#!/usr/bin/env bash
# Peak memory (maximum resident set, /usr/bin/time) of pelkora-cli's verbs on
# an archive of 100,000 small entries, as a user runs them: list in each of
# its forms, test, and extract into a fresh folder; info and list --json on
# as many records that all point at one data area (each a shared-data line
# and a hash mismatch for info); then test, extract and extract -O on
# archives of one 1 GiB entry, stored and compressed; then create and update
# (the bound is 64 MB and 16 MB a thread, whatever the files' sizes) of the
# 100,000 entries' files and of the 1 GiB entry's file at levels 1, 6 and 9.
#   bench/memory.sh [ENTRIES [LARGE_MB]]      (defaults 100000 and 1024)
# MEMORY_DIR=DIR keeps the archives there (default build/memory).
set -euo pipefail
cd "$(dirname "$0")/.."
entries="${1:-100000}"
large_mb="${2:-1024}"
source scripts/bench-build.sh
bench_build pelkora-cli pelkora-perf-archive pelkora-large-entry pelkora-shared-archive
cli="$PWD/$build/src/cli/pelkora-cli"
data="${MEMORY_DIR:-$build/memory}"
mkdir -p "$data"
if [ ! -f "$data/$entries/stored.big" ]; then
  "$build/bench/pelkora-perf-archive" "$data/$entries" "$entries" 2 300 >/dev/null
  rm -rf "$data/$entries/tree"
fi
archive="$data/$entries/stored.big"
echo "bench/memory: $(date -u '+%Y-%m-%d %H:%M UTC'), $entries entries, archive $(stat -c %s "$archive") bytes"
measure() {
  local what="$1"; shift
  /usr/bin/time -f "%M %e" -o "$data/time.txt" "$@" >/dev/null
  read -r kb seconds <"$data/time.txt"
  printf '  %-28s %6d MB  %5.2f s\n' "$what" $((kb / 1024)) "$seconds"
}
measure "list" "$cli" list "$archive"
measure "list --json" "$cli" list --json "$archive"
measure "list --json-lines" "$cli" list --json-lines "$archive"
measure "list -l" "$cli" list -l "$archive"
measure "test" "$cli" test -q "$archive"
out="$(mktemp -d "$data/out.XXXXXX")"
measure "extract" "$cli" extract -q "$archive" "$out"
rm -rf "$out"

shared="$data/$entries/shared.big"
if [ ! -f "$shared" ]; then
  "$build/bench/pelkora-shared-archive" "$shared" "$entries" MISMATCHED
fi
echo "$entries records on one data area:"
measure "info" "$cli" info "$shared"
measure "info --json" "$cli" info --json "$shared"
measure "list --json" "$cli" list --json "$shared"

large="$data/large-$large_mb"
if [ ! -f "$large/compressed.big" ]; then
  "$build/bench/pelkora-large-entry" "$large" "$large_mb"
fi
echo "one entry of $large_mb MiB (the bound is 64 MB whatever its size):"
for kind in stored compressed; do
  measure "test ($kind)" "$cli" test -q "$large/$kind.big"
  out="$(mktemp -d "$data/out.XXXXXX")"
  measure "extract ($kind)" "$cli" extract -q "$large/$kind.big" "$out"
  rm -rf "$out"
  measure "extract -O ($kind)" "$cli" extract -O "$large/$kind.big"
done

# The files to pack: the 100,000 entries and the 1 GiB entry as extract
# writes them (once), and a small file for update to replace.
pack="$data/pack"
if [ ! -f "$pack/ready" ]; then
  rm -rf "$pack" && mkdir -p "$pack/small" "$pack/large" "$pack/patch"
  "$cli" extract -q "$archive" "$pack/small"
  "$cli" extract -q "$large/compressed.big" "$pack/large"
  printf 'a small file\n' >"$pack/large/small.txt"
  printf 'its new content\n' >"$pack/patch/small.txt"
  touch "$pack/ready"
fi
echo "create and update on $(nproc) threads (the bound is $((64 + 16 * $(nproc))) MB):"
for level in 1 6 9; do
  out="$(mktemp -d "$data/out.XXXXXX")"
  measure "create -$level ($entries files)" "$cli" create -q "-$level" "$out/a.big" "$pack/small"
  measure "create -$level ($large_mb MiB file)" "$cli" create -q "-$level" "$out/b.big" "$pack/large"
  measure "update -$level (a file replaced)" "$cli" update -q "-$level" -o "$out/c.big" "$out/b.big" "$pack/patch"
  rm -rf "$out"
done
