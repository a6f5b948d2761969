#!/usr/bin/env bash
# Builds Therminel.exe for Windows with mingw-w64 against Qt cross-built from
# Debian's qt6-base source (scripts/windows/build_qt.sh, cached in the build
# folder), then BUILD_DIR/therminel-<version>-windows-x64.zip. The tests of
# the Windows build then run with: ctest --test-dir BUILD_DIR -L windows
#
#   scripts/windows/build_window.sh [BUILD_DIR [CMAKE_OPTION...]]
#   (BUILD_DIR defaults to build-windows)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build-windows}
shift || true

# What the build and the tests under Wine need besides build_qt.sh's.
PACKAGES=(
  wine wine64 icoutils xvfb xauth imagemagick zip python3
  fonts-ipafont-gothic fonts-ipafont-mincho
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "build_window: installing ${missing[*]}" >&2
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=900 update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=900 install -y "${missing[@]}"
fi

QT_PREFIX=$(scripts/windows/build_qt.sh "$BUILD_DIR" | tail -n1)
# Qt's own toolchain file: the mingw-w64 compilers, this Qt and Debian's
# host tools (moc, uic, rcc).
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$QT_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DTHERMINEL_TESTS=OFF -DTHERMINEL_BENCH=OFF -DTHERMINEL_DEMO=OFF "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"${THERMINEL_JOBS:-4}"
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
scripts/windows/make_zip.sh "$BUILD_DIR" "$QT_PREFIX" "$VERSION"
