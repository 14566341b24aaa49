#!/usr/bin/env bash
# Reading an archive through `pelkora-cli mount` against reading the tree
# `pelkora-cli extract` writes, on an archive of 100,000 small entries and on
# a 269 MB one of large entries (stored and compressed) and many small ones:
#   mount (until the folder lists), then tar and grep -r over the mount;
#   extract into a fresh folder, then the same tar and grep -r over it.
# tar is timed twice: `tar -cf /dev/null` (GNU tar reads no file contents
# when its archive is /dev/null, so this walks the names and attributes) and
# `tar -cf - | cat >/dev/null` (every byte read).
# Then the mount's peak memory (VmHWM) right after mounting and after the
# reads, with the default cache (64 MiB) and with --cache-size 16.
# Medians of RUNS runs (default 3); each run mounts afresh and extracts into
# a new folder. As root the page cache is dropped before each step (cold);
# otherwise every step but the first reads a warm cache, and it says so.
#   bench/mount.sh [RUNS]
# MOUNT_BENCH_DIR=DIR keeps the archives there (default build/mount-bench);
# mount points and extracted trees go to a new folder under TMPDIR (or /tmp),
# unmounted and removed on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
source scripts/bench-build.sh
bench_build pelkora-cli pelkora-perf-archive
cli="$PWD/$build/src/cli/pelkora-cli"
gen="$PWD/$build/bench/pelkora-perf-archive"
data="${MOUNT_BENCH_DIR:-$build/mount-bench}"
mkdir -p "$data"
data="$(cd "$data" && pwd)"

for tool in fusermount3 mountpoint; do
  command -v "$tool" >/dev/null || { echo "bench/mount: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
[ -e /dev/fuse ] || { echo "bench/mount: no /dev/fuse" >&2; exit 2; }

# 100,000 entries of about 1 KB (100 MB) in 100 folders, every other compressed.
small="$data/small/mixed.big"
if [ ! -f "$small" ]; then
  "$gen" "$data/small" 100000 100 100 mixed >/dev/null
fi
# 80 entries of 0.4 to 6 MB (250 MB, every other compressed) and, below
# small/, 20,000 files of about 1 KB joined to them by `update`.
mixed="$data/mixed/mixed.big"
if [ ! -f "$mixed" ]; then
  "$gen" "$data/mixed-large" 80 250 4 mixed >/dev/null
  "$gen" "$data/mixed-small" 20000 19 40 tree >/dev/null
  mv "$data/mixed-small/tree" "$data/mixed-small/small"
  mkdir -p "$data/mixed-small/join"
  mv "$data/mixed-small/small" "$data/mixed-small/join/"
  mkdir -p "$data/mixed"
  "$cli" -q update -o "$mixed" "$data/mixed-large/mixed.big" "$data/mixed-small/join"
  rm -rf "$data/mixed-large" "$data/mixed-small"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/pelkora-mount-bench.XXXXXX")"
live_pid=""
cleanup() {
  for point in "$work"/mnt*; do
    [ -d "$point" ] && mountpoint -q "$point" && fusermount3 -u "$point" 2>/dev/null
  done
  if [ -n "$live_pid" ]; then
    kill "$live_pid" 2>/dev/null || true
    wait "$live_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cold=0
if sync && echo 3 2>/dev/null >/proc/sys/vm/drop_caches; then
  cold=1
fi
drop() {
  if [ "$cold" = 1 ]; then
    sync
    echo 3 >/proc/sys/vm/drop_caches
  fi
}

now() { echo "${EPOCHREALTIME/,/.}"; }
# Seconds the command takes; its output is thrown away and its status kept
# out of set -e (grep -r gives 1 when nothing matches).
timed() {
  local start end
  start="$(now)"
  "$@" >/dev/null 2>&1 || true
  end="$(now)"
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -1; }
tar_null() { tar -cf /dev/null -C "$1" .; }
tar_all() { tar -cf - -C "$1" . | cat >/dev/null; }
search() { grep -r pelkora-text-found-nowhere "$1"; }
hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

# Mounts $1 at a new folder in the foreground, in the background of this
# script; sets mount_pid, mount_point and mount_seconds (until it lists).
mount_archive() {
  local archive="$1"; shift
  mount_point="$(mktemp -d "$work/mnt.XXXXXX")"
  local start end
  start="$(now)"
  "$cli" mount -f "$@" "$archive" "$mount_point" &
  mount_pid=$!
  live_pid="$mount_pid"
  until mountpoint -q "$mount_point"; do
    kill -0 "$mount_pid" 2>/dev/null || { echo "bench/mount: the mount ended" >&2; exit 2; }
    sleep 0.005
  done
  [ -n "$(ls "$mount_point" | head -1)" ] || { echo "bench/mount: $mount_point lists nothing" >&2; exit 2; }
  end="$(now)"
  mount_seconds="$(echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }')"
}
unmount_archive() {
  fusermount3 -u "$mount_point"
  wait "$mount_pid" 2>/dev/null || true
  live_pid=""
  rmdir "$mount_point"
}

echo "bench/mount: $(date -u '+%Y-%m-%d %H:%M UTC'), median of $runs runs," \
  "$([ "$cold" = 1 ] && echo "page cache dropped before each step (cold)" || echo "warm cache (not root: caches not dropped)")"
echo "$(nproc) cores, $(awk '/^MemTotal/ { printf "%d GB", $2 / 1048576 }' /proc/meminfo); archives in $data, trees in $work"
printf '%-14s %-9s %8s %8s %10s %8s %8s\n' archive read start tar-null tar-all grep total
for which in small mixed; do
  archive="${!which}"
  m_start=() m_null=() m_all=() m_grep=() m_hwm=() m_base=()
  e_start=() e_null=() e_all=() e_grep=()
  for ((run = 0; run < runs; ++run)); do
    drop
    mount_archive "$archive"
    m_start+=("$mount_seconds")
    m_base+=("$(hwm_kb "$mount_pid")")
    drop
    m_null+=("$(timed tar_null "$mount_point")")
    drop
    m_all+=("$(timed tar_all "$mount_point")")
    drop
    m_grep+=("$(timed search "$mount_point")")
    m_hwm+=("$(hwm_kb "$mount_pid")")
    unmount_archive

    out="$work/extract.$run"
    drop
    e_start+=("$(timed "$cli" -q extract "$archive" "$out")")
    drop
    e_null+=("$(timed tar_null "$out")")
    drop
    e_all+=("$(timed tar_all "$out")")
    drop
    e_grep+=("$(timed search "$out")")
    rm -rf "$out"
  done
  for kind in m e; do
    s="$(median $(eval echo "\${${kind}_start[@]}"))"
    n="$(median $(eval echo "\${${kind}_null[@]}"))"
    a="$(median $(eval echo "\${${kind}_all[@]}"))"
    g="$(median $(eval echo "\${${kind}_grep[@]}"))"
    label="$([ "$kind" = m ] && echo mount || echo extract)"
    printf '%-14s %-9s %8s %8s %10s %8s %8s\n' "$which" "$label" "$s" "$n" "$a" "$g" \
      "$(echo "$s $a $g" | awk '{ printf "%.3f", $1 + $2 + $3 }')"
  done
  echo "  $(basename "$(dirname "$archive")")/$(basename "$archive"): $(stat -c %s "$archive") bytes," \
    "mount VmHWM (64 MiB cache) after mounting $(($(maximum "${m_base[@]}") / 1024)) MB," \
    "after the reads $(($(maximum "${m_hwm[@]}") / 1024)) MB (largest of the runs)"
done
echo "(start: mount until the folder lists, or extract; total: start + tar-all + grep)"

echo "Peak memory of the mount (VmHWM, MB) after mounting and after tar-all and grep -r:"
for which in small mixed; do
  archive="${!which}"
  for cache in 64 16; do
    drop
    mount_archive "$archive" --cache-size "$cache"
    base="$(hwm_kb "$mount_pid")"
    tar_all "$mount_point"
    search "$mount_point" || true
    printf '  %-6s --cache-size %-3s %5d MB mounted, %5d MB after the reads\n' "$which" "$cache" \
      $((base / 1024)) $(($(hwm_kb "$mount_pid") / 1024))
    unmount_archive
  done
done
