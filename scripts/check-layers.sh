#!/usr/bin/env bash
# Fails when a layer reaches past what it may use:
# - src/support, src/lzss, src/archive and src/app are built without Qt
#   Widgets and are shared by both programs (and the Python module in
#   src/python): no header of the window or the command-line tool.
# - src/support, src/lzss and src/archive use the C++ standard library and
#   the system only: no Qt header, no Qt type, and their CMake targets link
#   no Qt. So do the files of the app layer listed in std_only_files (a
#   mounted archive's tree and decode cache).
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

std_only=(src/lzss src/support src/archive)
std_only_files=(src/app/ArchiveTree.h src/app/ArchiveTree.cpp src/app/DecodeCache.h src/app/DecodeCache.cpp)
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
found=$(grep -nE 'Qt[0-9]*::|Qt[0-9]*_|\$\{QT' "${std_only[@]/%//CMakeLists.txt}" || true)
if [ -n "$found" ]; then
  echo "check-layers: a standard-library layer's target links Qt:" >&2
  echo "$found" >&2
  status=1
fi

((status == 0)) && echo "check-layers: ok"
exit "$status"
