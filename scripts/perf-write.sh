# The writing table of scripts/perf-compare.sh (sourced by it, after its
# inputs are made): create at -1, -6 and -9 against the archivers a user
# would pick at the matching level, packing the same tree into a new folder
# in memory, the commands taking turns; update of a 1 GiB archive replacing
# one small entry against cp of the archive. Each output's size is shown.
record_size=1
declare -a write_rows=()

# writer_command PARENT PEER: PEER packing PARENT/tree into the current
# folder, as one bash -c line.
writer_command() {
  local parent="$1" peer="$2"
  case "$peer" in
    "zip -r -"[0-9]) echo "o=\$PWD; cd '$parent' && zip -q -r ${peer#zip -r } \"\$o/out.zip\" tree" ;;
    "tar -czf") echo "tar -czf out.tar.gz -C '$parent' tree" ;;
    "7z a -mx="[0-9]) echo "7z a -bd ${peer#7z a } out.7z '$parent/tree'" ;;
    "tar | zstd -3") echo "tar -cf - -C '$parent' tree | zstd -q -3 -o out.tar.zst" ;;
  esac
}

# write_row ROW PARENT LEVEL RUNS PEERS...: create -LEVEL of PARENT/tree
# against each peer.
write_row() {
  local row="$1" parent="$2" level="$3" n="$4"
  shift 4
  local peers=("$@") run i
  echo "perf-compare: $row ..." >&2
  for run in $(seq "$n"); do
    local all=(Pelkora "${peers[@]}")
    local count=${#all[@]}
    for i in $(seq 0 $((count - 1))); do
      local who="${all[$(((i + run - 1) % count))]}"
      if [ "$who" = Pelkora ]; then
        timed "$row|mem|Pelkora" mem "$cli" create -q "-$level" out.big "$parent/tree"
      else
        timed "$row|mem|$who" mem bash -c "$(writer_command "$parent" "$who")"
      fi
    done
  done
  for who in "${peers[@]}"; do write_rows+=("$row|$who"); done
}

if [[ " $parts " == *" write "* ]]; then
for tree in "large86|mixed tree (86 files, 269 MB)" "small100k|100,000 small files (100 MB)"; do
  name="${tree%%|*}" what="${tree#*|}"
  write_row "create -1, $what" "$data/$name" 1 "$runs" "zip -r -1" "7z a -mx=1" "tar | zstd -3"
  write_row "create -6, $what" "$data/$name" 6 "$runs" "zip -r -6" "tar -czf" "7z a -mx=5"
  write_row "create -9, $what" "$data/$name" 9 "$runs" "zip -r -9" "7z a -mx=5"
done
fi
if [[ " $parts " == *" update "* ]]; then
# One archive of the 1 GiB file and a small one; update replaces the small
# one, so it copies the 1 GiB entry as it lies.
prepare update1g sh -c "mkdir -p '$data/update1g/patch' && printf 'old\n' >'$data/update1g/small.txt' \
  && printf 'new\n' >'$data/update1g/patch/small.txt' \
  && '$cli' create -q -0 '$data/update1g/base.big' '$data/onegib/tree' '$data/update1g/small.txt'"

row="update of a 1 GiB archive, one small entry replaced"
echo "perf-compare: $row ..." >&2
for fs in ${PERF_FS:-disk mem}; do
  for run in $(seq "$runs"); do
    if ((run % 2)); then
      timed "$row ($fs)|$fs|Pelkora" "$fs" "$cli" update -q -o out.big "$data/update1g/base.big" "$data/update1g/patch"
      timed "$row ($fs)|$fs|cp" "$fs" cp "$data/update1g/base.big" out.big
      timed "$row ($fs)|$fs|cp + sync" "$fs" sh -c "cp '$data/update1g/base.big' out.big && sync out.big"
    else
      timed "$row ($fs)|$fs|cp + sync" "$fs" sh -c "cp '$data/update1g/base.big' out.big && sync out.big"
      timed "$row ($fs)|$fs|cp" "$fs" cp "$data/update1g/base.big" out.big
      timed "$row ($fs)|$fs|Pelkora" "$fs" "$cli" update -q -o out.big "$data/update1g/base.big" "$data/update1g/patch"
    fi
  done
  write_rows+=("$row ($fs)|cp" "$row ($fs)|cp + sync")
done

fi
if ((${#write_rows[@]})); then
echo
echo "Writing: medians of $runs runs, seconds; the output's size in MB (10^6 bytes); ratio = Pelkora / peer; peak MB = Pelkora's / the peer's."
echo "Each command writes into a new folder in /dev/shm (tmpfs), the update row also on disk ($data); inputs on disk, in page cache."
echo
echo "| work | Pelkora | out MB | peer | time | out MB | ratio | peak MB |"
echo "|---|---:|---:|---|---:|---:|---:|---:|"
for entry in "${write_rows[@]}"; do
  IFS='|' read -r row who <<<"$entry"
  fs=mem
  [[ "$row" == *"(disk)" ]] && fs=disk
  ours=$(median "${times[$row|$fs|Pelkora]}")
  theirs=$(median "${times[$row|$fs|$who]}")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf (b > 0) ? "%.2f" : "—", (b > 0) ? a / b : 0 }')
  printf '| %s | %s s | %.1f | %s | %s s | %.1f | %s | %d / %d |\n' "$row" "$ours" \
    "$(awk -v b="${sizes[$row|$fs|Pelkora]}" 'BEGIN { print b / 1e6 }')" "${who//|/\\|}" "$theirs" \
    "$(awk -v b="${sizes[$row|$fs|$who]}" 'BEGIN { print b / 1e6 }')" "$ratio" \
    $((peak[$row|$fs|Pelkora] / 1024)) $((peak[$row|$fs|$who] / 1024))
done

fi

if [[ " $parts " == *" levels "* ]]; then
# Levels: create at each level of the mixed tree and of a text tree (the
# machine's /usr/include, its links followed), in memory.
# Of names that differ only in letter case (xt_mark.h, xt_MARK.h), one.
prepare text sh -c "mkdir -p '$data/text/tree' && cp -rL /usr/include/. '$data/text/tree' 2>/dev/null; \
  find '$data/text/tree' -type f | sort | awk '{ l = tolower(\$0); if (l in seen) print; seen[l] = 1 }' | xargs -r -d '\n' rm -f"
echo >&2 "perf-compare: create at each level ..."
for tree in "large86|mixed tree" "text|text tree"; do
  name="${tree%%|*}"
  for run in $(seq "$runs"); do
    for level in $(seq 0 9); do
      timed "levels|$name|$level" mem "$cli" create -q "-$level" out.big "$data/$name/tree"
    done
  done
done
echo
echo "Levels: create -N of each tree into /dev/shm, medians of $runs runs; MB/s of input (10^6 bytes); out = the archive's size against the files'."
for tree in "large86|mixed tree" "text|text tree"; do
  name="${tree%%|*}" what="${tree#*|}"
  input=$(du -sb --apparent-size "$data/$name/tree" | cut -f1)
  files=$(find "$data/$name/tree" -type f | wc -l)
  echo
  echo "$what: $files files, $(awk -v b="$input" 'BEGIN { printf "%.1f", b / 1e6 }') MB"
  echo
  echo "| level | time | MB/s | out MB | out / in | peak MB |"
  echo "|---:|---:|---:|---:|---:|---:|"
  for level in $(seq 0 9); do
    t=$(median "${times[levels|$name|$level]}")
    out=${sizes[levels|$name|$level]}
    awk -v l="$level" -v t="$t" -v i="$input" -v o="$out" -v p="${peak[levels|$name|$level]}" \
      'BEGIN { printf "| %d | %s s | %.0f | %.1f | %.1f%% | %d |\n", l, t, (t > 0) ? i / 1e6 / t : 0, o / 1e6, 100 * o / i, p / 1024 }'
  done
done
fi
