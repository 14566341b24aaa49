#!/usr/bin/env bash
# Builds the .debs and checks what they hold as a distribution would: lintian
# without errors or warnings, the files in their places, the desktop files
# (the window's and Dolphin's actions) and metainfo valid, the MIME type
# recognised by content for a file without the extension, and the tool
# running from the unpacked tree. When the Python module is built, its
# package python3-pelkora too: importable from its unpacked tree, reading
# the demo archive.
#   scripts/check-package.sh   (after scripts/build.sh release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
rm -f "$build"/pelkora_*.deb "$build"/python3-pelkora_*.deb "$build"/libpelkora*.deb
cpack --preset release >/dev/null
deb=$(ls "$build"/pelkora_*.deb)
echo "check-package: $deb"
libdeb=$(ls "$build"/libpelkora0_*.deb)
devdeb=$(ls "$build"/libpelkora-dev_*.deb)
echo "check-package: $libdeb"
echo "check-package: $devdeb"
pydeb=
if [ -f "$build/python/pelkora/__init__.py" ]; then
  pydeb=$(ls "$build"/python3-pelkora_*.deb) || { echo "check-package: no python3-pelkora package" >&2; exit 1; }
  echo "check-package: $pydeb"
fi

# Debian's own checks; as root lintian must be told that it may run.
lintian_args=(--fail-on error,warning)
[ "$(id -u)" -ne 0 ] || lintian_args+=(--allow-root)
lintian "${lintian_args[@]}" "$deb" "$libdeb" "$devdeb" $pydeb
echo "check-package: lintian finds no errors or warnings"

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/pelkora ./usr/bin/pelkora-cli \
  ./usr/share/applications/pelkora.desktop ./usr/share/mime/packages/pelkora-big.xml \
  ./usr/share/metainfo/io.github.pelkora.Pelkora.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/pelkora.svg \
  ./usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/pelkora.png \
  ./usr/share/man/man1/pelkora.1.gz ./usr/share/man/man1/pelkora-cli.1.gz \
  ./usr/share/bash-completion/completions/pelkora-cli ./usr/share/doc/pelkora/copyright \
  ./usr/share/doc/pelkora/changelog.Debian.gz ./usr/share/doc/pelkora/{list,list-line,info}.schema.json \
  ./usr/bin/pelkora-file-action ./usr/share/man/man1/pelkora-file-action.1.gz \
  ./usr/share/kio/servicemenus/pelkora.desktop ./usr/share/pelkora/pelkora.magic \
  ./usr/share/nemo/actions/pelkora-{extract-here,extract-to,open}.nemo_action; do
  grep -qxF "$path" <<<"$listing" || { echo "check-package: $path is missing from the package" >&2; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || { echo "check-package: no Qt dependency" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libfuse3-3 || { echo "check-package: no FUSE library dependency" >&2; exit 1; }
dpkg-deb -f "$deb" Recommends | grep -q fuse3 || { echo "check-package: fuse3 is not recommended" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/pelkora.desktop"
desktop-file-validate "$root/usr/share/kio/servicemenus/pelkora.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.pelkora.Pelkora.metainfo.xml"
for page in pelkora pelkora-cli pelkora-file-action; do man -l "$root/usr/share/man/man1/$page.1.gz" >/dev/null; done

# The type by content: the demo archive under a name without an extension.
update-mime-database "$root/usr/share/mime" 2>/dev/null
cp "$build/demo/demo.big" "$root/game-archive"
# gio reads the freedesktop MIME database as file managers do (xdg-mime
# outside a desktop session falls back to file(1), which knows no new types).
type=$(XDG_DATA_DIRS="$root/usr/share:/usr/share" gio info -a standard::content-type "$root/game-archive" \
  | sed -n 's/^ *standard::content-type: //p')
[ "$type" = application/x-pelkora-big ] || { echo "check-package: the demo archive is \"$type\"" >&2; exit 1; }
echo "check-package: a copy of the demo archive without its extension is $type"

"$root/usr/bin/pelkora-cli" --version
"$root/usr/bin/pelkora-cli" test -q "$build/demo/demo.big"

# libpelkora0 holds the library under its SONAME with a shlibs file;
# libpelkora-dev what building against it takes, and a program built from
# the unpacked packages alone runs.
liblisting=$(dpkg-deb -c "$libdeb" | awk '{print $6}')
grep -qx '\./usr/lib/\(.*/\)\?libpelkora\.so\.0' <<<"$liblisting" || { echo "check-package: no libpelkora.so.0 in $libdeb" >&2; exit 1; }
dpkg-deb -I "$libdeb" shlibs | grep -q '^libpelkora 0 libpelkora0' || { echo "check-package: no shlibs in $libdeb" >&2; exit 1; }
devlisting=$(dpkg-deb -c "$devdeb" | awk '{print $6}')
for path in ./usr/include/pelkora/Archive.h ./usr/share/doc/libpelkora-dev/copyright; do
  grep -qxF "$path" <<<"$devlisting" || { echo "check-package: $path is missing from $devdeb" >&2; exit 1; }
done
for pattern in 'libpelkora\.so' 'pkgconfig/pelkora\.pc' 'cmake/Pelkora/PelkoraConfig\.cmake'; do
  grep -q "/$pattern\$" <<<"$devlisting" || { echo "check-package: no $pattern in $devdeb" >&2; exit 1; }
done
dpkg-deb -f "$devdeb" Depends | grep -q '^libpelkora0 (= ' || { echo "check-package: libpelkora-dev does not depend on libpelkora0" >&2; exit 1; }
dpkg -x "$libdeb" "$root"
dpkg -x "$devdeb" "$root"
libdir=$(dirname "$(find "$root/usr/lib" -name libpelkora.so.0 -print -quit)")
# pkg-config's relative prefix finds the unpacked tree.
c++ -std=c++20 -o "$root/list-archive" examples/list-archive/list-archive.cpp \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs pelkora)
LD_LIBRARY_PATH="$libdir" "$root/list-archive" "$build/demo/demo.big" >/dev/null
echo "check-package: a program built from libpelkora-dev runs on libpelkora0"

if [ -n "$pydeb" ]; then
  pylisting=$(dpkg-deb -c "$pydeb" | awk '{print $6}')
  site=./usr/lib/python3/dist-packages/pelkora
  for path in $site/__init__.py $site/__init__.pyi $site/py.typed ./usr/share/doc/python3-pelkora/copyright \
    ./usr/share/doc/python3-pelkora/changelog.Debian.gz; do
    grep -qxF "$path" <<<"$pylisting" || { echo "check-package: $path is missing from $pydeb" >&2; exit 1; }
  done
  grep -qx "$site/_pelkora\.cpython-.*\.so" <<<"$pylisting" || { echo "check-package: no extension in $pydeb" >&2; exit 1; }
  dpkg-deb -f "$pydeb" Depends | grep -q "python3 (>= " || { echo "check-package: no python3 dependency" >&2; exit 1; }
  # Debian's python3 imports the unpacked package, not the build tree's.
  dpkg -x "$pydeb" "$root"
  demo="$PWD/$build/demo/demo.big"
  (cd "$root" && PYTHONPATH="$root/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -s -c '
import sys, pelkora
assert pelkora.__file__.startswith(sys.argv[1] + "/usr/lib/python3/dist-packages/pelkora/"), pelkora.__file__
with pelkora.open(sys.argv[2]) as archive:
    assert len(archive) and not archive.test()
    assert sum(len(archive.read(e)) for e in archive) == archive.info().unpacked
print(f"check-package: the installed module reads the demo archive ({len(archive)} entries)")
' "$root" "$demo")
fi
echo "check-package: the package holds what it should"
