#!/usr/bin/env bash
# Fails when a layer reaches past what it may use:
# - src/support, src/lzss, src/archive and src/app are built without Qt
#   Widgets and are shared by both programs (and the Python module in
#   src/python): no header of the window or the command-line tool.
# - src/support, src/lzss and src/archive use the C++ standard library and
#   the system only: no Qt header, no Qt type, and their CMake targets link
#   no Qt. So do the files of the app layer's pelkora_work target (every
#   source of its list in src/app/CMakeLists.txt and the header beside it,
#   and the headers only it uses, listed in std_only_files), and that
#   target links no Qt.
# - libpelkora (src/library and its public headers in include/pelkora) is
#   the standard library only too; its headers name no POSIX type, descriptor
#   or errno either. Once built, the shared library links no Qt and exports
#   the pelkora namespace only.
#   BUILD_DIR (default build/release) is where the built library is looked for.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# Also catches "../ui/..." and the angle-bracket form.
found=$(grep -rnE --include='*.cpp' --include='*.h' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\./)*(ui|cli)/' \
  src/support src/lzss src/archive src/app src/python || true)
if [ -n "$found" ]; then
  echo "check-layers: a widget-free layer includes a ui/ or cli/ header:" >&2
  echo "$found" >&2
  status=1
fi

std_only=(src/lzss src/support src/archive src/library include/pelkora)
std_only_files=()
# pelkora_work's sources: the lines of its add_library up to the ")".
work_sources=$(sed -n '/^add_library(pelkora_work/,/^)/p' src/app/CMakeLists.txt | grep -E '^[[:space:]]+[A-Za-z_]+\.cpp' || true)
if [ -z "$work_sources" ]; then
  echo "check-layers: no sources of pelkora_work found in src/app/CMakeLists.txt" >&2
  status=1
fi
for source in $work_sources; do
  std_only_files+=("src/app/$source")
  base=${source%.cpp}
  base=${base%_posix} # X_posix.cpp is the system's half of X.h
  [ -f "src/app/$base.h" ] && std_only_files+=("src/app/$base.h")
done
# pelkora_work's files include no app header outside it (QtText.h, or a
# file still on Qt).
for file in "${std_only_files[@]}"; do
  for header in $(sed -nE 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/([A-Za-z_]+)\.h".*|\1|p' "$file"); do
    if ! grep -qxE "[[:space:]]+$header(_posix)?\.cpp" <<<"$work_sources" && ! printf '%s\n' "${std_only_files[@]}" | grep -qx "src/app/$header.h"; then
      echo "check-layers: $file (pelkora_work) includes app/$header.h, which is not in pelkora_work" >&2
      status=1
    fi
  done
done
# A Qt header (<QString>, <QtCore/...>, "qglobal.h"), or a Qt type or macro
# named in the code.
found=$(grep -rnE --include='*.cpp' --include='*.h' \
  -e '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]|Qt[A-Za-z]*/|q[a-z]+\.h)' \
  -e '\b(Q[A-Z][A-Za-z]+|q(u)?int(8|16|32|64)|qsizetype|qreal|Q_[A-Z_]+|qgetenv|qputenv|QStringLiteral)\b' \
  "${std_only[@]}" "${std_only_files[@]}" || true)
if [ -n "$found" ]; then
  echo "check-layers: a standard-library layer or file uses Qt:" >&2
  echo "$found" >&2
  status=1
fi
# pelkora_work's part of src/app/CMakeLists.txt: everything up to its end mark.
work_cmake=$(sed -n '1,/^# end of pelkora_work/p' src/app/CMakeLists.txt)
if ! grep -q '^# end of pelkora_work' src/app/CMakeLists.txt; then
  echo "check-layers: src/app/CMakeLists.txt lacks the \"# end of pelkora_work\" line" >&2
  status=1
fi
found=$( (grep -nE 'Qt[0-9]*::|Qt[0-9]*_|\$\{QT' src/lzss/CMakeLists.txt src/support/CMakeLists.txt \
  src/archive/CMakeLists.txt src/library/CMakeLists.txt || true)
  (grep -nE 'Qt[0-9]*::|Qt[0-9]*_|\$\{QT|pelkora_app' <<<"$work_cmake" | sed 's|^|src/app/CMakeLists.txt:|' || true))
if [ -n "$found" ]; then
  echo "check-layers: a standard-library layer's target links Qt:" >&2
  echo "$found" >&2
  status=1
fi

# The public headers are what other programs compile: no system header of
# POSIX, and none of its types, descriptors or errno.
found=$(grep -rnE \
  -e '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd|fcntl|errno|pthread|dirent)\.h>' \
  -e '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(sys|arpa|netinet)/' \
  -e '\b(dev_t|ino_t|off_t|ssize_t|mode_t|pid_t|errno|fd)\b' \
  include/pelkora || true)
if [ -n "$found" ]; then
  echo "check-layers: a public header of libpelkora names POSIX:" >&2
  echo "$found" >&2
  status=1
fi

library="${BUILD_DIR:-build/release}/src/library/libpelkora.so"
if [ -e "$library" ]; then
  found=$(ldd "$library" | grep -i 'qt' || true)
  if [ -n "$found" ]; then
    echo "check-layers: $library links Qt:" >&2
    echo "$found" >&2
    status=1
  fi
  found=$(nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-f]+ [A-Za-z] //' | grep -v '^pelkora::' || true)
  if [ -n "$found" ]; then
    echo "check-layers: $library exports more than the pelkora namespace:" >&2
    echo "$found" >&2
    status=1
  fi
fi

((status == 0)) && echo "check-layers: ok"
exit "$status"
