#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds the example consumer
# (examples/list-archive) out of the tree against it, twice: with CMake's
# find_package(Pelkora) and with pkg-config. Each build lists the demo
# archive and must count its entries and decoded bytes as pelkora-cli info
# does, through the installed libpelkora.
#   scripts/check-install.sh [BUILD_DIR]   (default build/release, built)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
demo="$PWD/$build/demo/demo.big"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libpelkora.so' | head -n1)")
[ -n "$libdir" ] && [ "$libdir" != . ] || { echo "check-install: no libpelkora.so in $prefix" >&2; exit 1; }
echo "check-install: installed into $prefix (library in ${libdir#"$prefix"/})"

expected=$("$build/src/cli/pelkora-cli" info --json "$demo" \
  | python3 -c 'import json, sys; i = json.load(sys.stdin); print(i["entries"], "entries,", i["unpacked"], "bytes decoded")')

# Runs one build of the example and compares its summary; it must load the
# installed library, not the build tree's.
check() {
  local how=$1 program=$2
  local linked
  linked=$(LD_LIBRARY_PATH="$libdir" ldd "$program" | awk '/libpelkora/ {print $3}')
  [ "$(realpath "$linked")" = "$(realpath "$libdir/libpelkora.so.0")" ] \
    || { echo "check-install: the $how build loads \"$linked\"" >&2; exit 1; }
  local summary
  summary=$(LD_LIBRARY_PATH="$libdir" "$program" "$demo" | tail -n1)
  [ "$summary" = "$expected" ] \
    || { echo "check-install: the $how build says \"$summary\", pelkora-cli \"$expected\"" >&2; exit 1; }
  echo "check-install: the $how build lists the demo archive: $summary"
}

# find_package, in a build folder of its own, with nothing of this tree on
# its paths but the example's source.
cmake -S examples/list-archive -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake-build" >/dev/null
check find_package "$work/cmake-build/list-archive"

# pkg-config, as a Makefile or another build system would use it.
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs pelkora)
# shellcheck disable=SC2086 # the flags are words
"${CXX:-c++}" -std=c++20 -O1 -o "$work/list-archive-pc" examples/list-archive/list-archive.cpp $flags
check pkg-config "$work/list-archive-pc"
