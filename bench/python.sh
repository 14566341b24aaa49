#!/usr/bin/env bash
# `import pelkora` beside pelkora-cli, in one run: time (s) and peak memory
# (maximum resident set, /usr/bin/time), each the median of RUNS runs, of
#   - listing an archive of ENTRIES small entries: Python iterating its
#     entries and printing each entry's name beside `list` and `list --json`;
#   - reading every entry: Python's read() of each and extract() beside
#     `pelkora-cli extract` and `tar -xf` of the same files, each into a
#     fresh folder;
#   - one entry of LARGE_MB MiB, stored and compressed, read through open()
#     in 1 MiB pieces (the bound is 64 MB whatever its size) beside
#     `pelkora-cli extract` of it;
# then validates list --json, list --json-lines and info --json of the demo
# archive and of the ENTRIES archive against the schemas in docs/, and
# counts the Python tests.
#   bench/python.sh [ENTRIES [LARGE_MB [RUNS]]]     (defaults 100000, 1024, 3)
# PYTHON=INTERPRETER runs another Python than /usr/bin/python3, the one the
# build makes the module for. Everything it writes goes to a temporary folder
# (under TMPDIR) that it removes at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
entries="${1:-100000}"
large_mb="${2:-1024}"
runs="${3:-3}"
python="${PYTHON:-/usr/bin/python3}"
source scripts/bench-build.sh
bench_build pelkora-cli _pelkora pelkora-perf-archive pelkora-large-entry demo_archive
root="$PWD"
cli="$root/$build/src/cli/pelkora-cli"
demo="$root/$build/demo/demo.big"
export PYTHONPATH="$root/$build/python" PYTHONDONTWRITEBYTECODE=1
"$python" -c 'import pelkora' || {
  echo "bench/python: no pelkora module in $build/python (pybind11-dev and python3-dev missing?)" >&2
  exit 1
}

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pelkora-python.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
"$root/$build/bench/pelkora-perf-archive" "$tmp/many" "$entries" 2 300 tree,stored >/dev/null
tar -cf "$tmp/many/tree.tar" -C "$tmp/many/tree" .
rm -rf "$tmp/many/tree"
archive="$tmp/many/stored.big"
"$root/$build/bench/pelkora-large-entry" "$tmp/large" "$large_mb"
large_name='data\large.bin'

echo "bench/python: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, Python $("$python" -c 'import platform; print(platform.python_version())'), median of $runs runs, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# measure LABEL COMMAND...: runs COMMAND (its output to /dev/null) RUNS
# times; an argument @OUT@ is a fresh empty folder each run, removed after.
measure() {
  local label="$1"; shift
  local samples="$tmp/samples.txt" run out arg
  : >"$samples"
  for ((run = 0; run < runs; run++)); do
    out="$tmp/out.$run"
    local args=()
    for arg in "$@"; do args+=("${arg//@OUT@/$out}"); done
    mkdir "$out"
    sync
    if ! /usr/bin/time -f '%e %M' -o "$tmp/time.txt" "${args[@]}" >/dev/null; then
      echo "bench/python: failed: ${args[*]}" >&2
      exit 1
    fi
    cat "$tmp/time.txt" >>"$samples"
    rm -rf "$out"
  done
  "$python" - "$label" "$samples" <<'EOF'
import statistics, sys
rows = [line.split() for line in open(sys.argv[2]) if line.strip()]
seconds = statistics.median(float(r[0]) for r in rows)
kb = statistics.median(int(r[1]) for r in rows)
print(f"  {sys.argv[1]:<50} {seconds:7.2f} s {kb / 1024:8.1f} MB")
EOF
}


echo "$entries entries, archive $(stat -c %s "$archive") bytes:"
measure "python3 -c 'import pelkora' (start only)" "$python" -c 'import pelkora'
measure "python: sum(1 for e in open(P))" "$python" -c 'import pelkora, sys
a = pelkora.open(sys.argv[1]); n = sum(1 for e in a); assert n == int(sys.argv[2])' "$archive" "$entries"
measure "python: print each of entries' names" "$python" -c 'import pelkora, sys
a = pelkora.open(sys.argv[1])
for e in a.entries: print(e.name)' "$archive"
measure "pelkora-cli list" "$cli" list "$archive"
measure "pelkora-cli list --json" "$cli" list --json "$archive"
measure "python: a.read(e) for every entry" "$python" -c 'import pelkora, sys
a = pelkora.open(sys.argv[1]); n = sum(len(a.read(e)) for e in a); assert n > 0' "$archive"
measure "python: a.extract(OUT)" "$python" -c 'import pelkora, sys
pelkora.open(sys.argv[1]).extract(sys.argv[2])' "$archive" @OUT@
measure "pelkora-cli extract -q P OUT" "$cli" extract -q "$archive" @OUT@
measure "tar -xf (same files) -C OUT" tar -xf "$tmp/many/tree.tar" -C @OUT@

echo "one entry of $large_mb MiB (the bound is 64 MB whatever its size):"
for kind in stored compressed; do
  measure "python: open() read in 1 MiB pieces ($kind)" "$python" -c 'import pelkora, sys
a = pelkora.open(sys.argv[1]); n = 0
with a.open(sys.argv[2]) as f:
    while piece := f.read(1 << 20): n += len(piece)
assert n == a[sys.argv[2]].size == int(sys.argv[3]) << 20, n' "$tmp/large/$kind.big" "$large_name" "$large_mb"
  measure "pelkora-cli extract -q ($kind)" "$cli" extract -q "$tmp/large/$kind.big" @OUT@
done

echo "the JSON forms against docs/*.schema.json:"
"$python" - "$cli" "$root/docs" "$demo" "$archive" <<'EOF'
import json, pathlib, subprocess, sys, time
import warnings
import jsonschema

warnings.simplefilter("ignore", DeprecationWarning)  # RefResolver, as tests/python does
cli, docs = sys.argv[1], pathlib.Path(sys.argv[2])
names = ("list.schema.json", "list-line.schema.json", "info.schema.json")
store = {(docs / n).as_uri(): json.loads((docs / n).read_text()) for n in names}

def validator(name):
    uri = (docs / name).as_uri()
    jsonschema.Draft202012Validator.check_schema(store[uri])
    resolver = jsonschema.RefResolver(base_uri=uri, referrer=store[uri], store=store)
    return jsonschema.Draft202012Validator(store[uri], resolver=resolver)

forms = (("list --json", ["list", "--json"], "list.schema.json", False),
         ("list --json-lines", ["list", "--json-lines"], "list-line.schema.json", True),
         ("info --json", ["info", "--json"], "info.schema.json", False))
failed = False
for archive in sys.argv[3:]:
    for label, args, schema, lines in forms:
        check = validator(schema)
        begin = time.monotonic()
        output = subprocess.run([cli, *args, archive], capture_output=True, check=True, text=True).stdout
        ran = time.monotonic() - begin
        values = [json.loads(l) for l in output.splitlines()] if lines else [json.loads(output)]
        errors = [e.message for v in values for e in check.iter_errors(v)]
        took = time.monotonic() - begin - ran
        failed = failed or bool(errors)
        count = len(values[0]) if label == "list --json" else len(values)
        print(f"  {pathlib.Path(archive).name:<12} {label:<18} {'pass' if not errors else 'FAIL':<4}"
              f" {count:>7} {'entries' if label == 'list --json' else 'values '} tool {ran:6.2f} s, validation {took:6.2f} s"
              + (f": {errors[0]}" if errors else ""))
sys.exit(1 if failed else 0)
EOF

echo "the Python tests:"
cases="$("$python" -m pytest --collect-only -q -p no:cacheprovider tests/python | tail -1)"
echo "  ctest: $(ctest --test-dir "$build" -N -R python | tail -1 | sed 's/^ *//'), pytest: $cases"
