#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts the Windows programs into BUILD_DIR/therminel-<version>-windows-x64.zip:
# Therminel.exe and therminel-report.exe, the Qt DLLs and the one platform
# plugin the window needs, the compiler's run-time DLLs, the licence and the
# read-me. Everything sits in one folder; the programs find the DLLs and the
# plugin beside themselves, wherever that folder is unpacked.
#
#   make_zip.sh BUILD_DIR QT_PREFIX VERSION
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD_DIR=$(cd "$1" && pwd)
QT_PREFIX=$2
VERSION=$3
NAME=therminel-$VERSION-windows-x64
STAGE=$BUILD_DIR/zip-stage/$NAME
STRIP=x86_64-w64-mingw32-strip

find_one() {  # the first of the given paths that exists
  for path in "$@"; do [ -f "$path" ] && { echo "$path"; return; }; done
  echo "make_zip: none of $* exists" >&2
  exit 1
}

rm -rf "$BUILD_DIR/zip-stage"
mkdir -p "$STAGE/platforms"
cp "$(find_one "$BUILD_DIR/app/Therminel.exe" "$BUILD_DIR/Therminel.exe")" "$STAGE/"
# The report tool, where this build has it.
for report in "$BUILD_DIR/tools/report/therminel-report.exe" "$BUILD_DIR/therminel-report.exe"; do
  if [ -f "$report" ]; then cp "$report" "$STAGE/"; break; fi
done
for dll in Qt6Core Qt6Gui Qt6Widgets; do
  cp "$QT_PREFIX/bin/$dll.dll" "$STAGE/"
done
cp "$QT_PREFIX/plugins/platforms/qwindows.dll" "$STAGE/platforms/"
GCC_DIR=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$(find_one "$GCC_DIR/libstdc++-6.dll" /usr/lib/gcc/x86_64-w64-mingw32/*-posix/libstdc++-6.dll)" "$STAGE/"
cp "$(find_one "$GCC_DIR/libgcc_s_seh-1.dll" /usr/lib/gcc/x86_64-w64-mingw32/*-posix/libgcc_s_seh-1.dll)" "$STAGE/"
cp "$(find_one /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)" "$STAGE/"
find "$STAGE" -name '*.exe' -o -name '*.dll' | while read -r f; do "$STRIP" --strip-unneeded "$f"; done

# Text files with Windows line ends, for Notepad.
sed 's/$/\r/' "$(find_one "$ROOT/LICENSE" "$ROOT/debian/copyright")" > "$STAGE/LICENSE.txt"
sed 's/$/\r/' "$ROOT/resources/windows/README.txt" > "$STAGE/README.txt"

ZIP=$BUILD_DIR/$NAME.zip
rm -f "$ZIP"
(cd "$BUILD_DIR/zip-stage" && find "$NAME" -type f | LC_ALL=C sort | zip -q -X -@ "$ZIP")
echo "$ZIP"
