#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Qt 6 (qtbase: Core, Gui, Widgets, Test) for x86_64-w64-mingw32 from
# Debian's own qt6-base source package, of the same version as the Linux
# qt6-base-dev, into a cache folder inside the given build folder.
#
#   scripts/windows/build_qt.sh [BUILD_DIR]    (default: build-windows)
#
# The result is BUILD_DIR/qt6-mingw/install, a Qt prefix for find_package.
# It is reused as long as its inputs are unchanged: the Debian version of
# qt6-base, the configure options, the cross toolchain file and this script
# itself. Prints the prefix on stdout as its last line; everything else goes
# to stderr.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD_DIR=${1:-build-windows}
mkdir -p "$BUILD_DIR"
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
CACHE=$BUILD_DIR/qt6-mingw
PREFIX=$CACHE/install
JOBS=${THERMINEL_QT_JOBS:-$(nproc)}

log() { printf 'build_qt: %s\n' "$*" >&2; }

# --- Packages -------------------------------------------------------------
PACKAGES=(
  qt6-base-dev qt6-base-dev-tools
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  cmake ninja-build perl python3 dpkg-dev xz-utils
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
APT=(env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=900)
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  $SUDO "${APT[@]}" update
  $SUDO "${APT[@]}" install -y "${missing[@]}"
fi

QT_DEB_VERSION=$(dpkg-query -W -f='${Version}' qt6-base-dev)
QT_UPSTREAM=${QT_DEB_VERSION%%+*}
QT_UPSTREAM=${QT_UPSTREAM%%-*}
HOST_CMAKE_DIR=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/cmake/Qt6/Qt6Config.cmake$')")")

# --- Inputs and the cache stamp --------------------------------------------
# Only what the window needs: no OpenGL (Wine and plain Windows boxes without
# a driver still draw), Qt's bundled third-party libraries (nothing to find in
# the mingw sysroot), and no tablet support (Debian's source drops wintab.h).
# Fonts come through GDI: Direct2D is off, and the opt-in DirectWrite font
# database goes with it (the windows plugin would not link without it).
CONFIGURE_OPTIONS=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_opengl=OFF -DINPUT_opengl=no
  -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_libpng=OFF -DFEATURE_system_libjpeg=OFF
  -DFEATURE_system_textmarkdownreader=OFF
)
# The project's own cross toolchain; a change to it builds Qt again.
TOOLCHAIN=$ROOT/cmake/toolchain-mingw-w64-x86_64.cmake
SCRIPT_HASH=$(sha256sum "$ROOT/scripts/windows/build_qt.sh" | cut -d' ' -f1)
TOOLCHAIN_HASH=$(sha256sum "$TOOLCHAIN" | cut -d' ' -f1)
STAMP_TEXT=$(printf 'qt6-base %s\nscript %s\ntoolchain %s\noptions %s\n' \
  "$QT_DEB_VERSION" "$SCRIPT_HASH" "$TOOLCHAIN_HASH" "${CONFIGURE_OPTIONS[*]}")

if [ -f "$CACHE/stamp" ] && [ -f "$PREFIX/lib/cmake/Qt6/Qt6Config.cmake" ] &&
   [ "$(cat "$CACHE/stamp")" = "$STAMP_TEXT" ]; then
  log "reusing $PREFIX (qt6-base $QT_DEB_VERSION)"
  echo "$PREFIX"
  exit 0
fi
log "building qtbase $QT_DEB_VERSION for x86_64-w64-mingw32 (-j$JOBS)"
START=$(date +%s)
rm -rf "$PREFIX" "$CACHE/stamp"
# A build tree left by an interrupted or failed run goes on where it stopped
# when it is of the same source; with other options it is configured anew
# (the objects stay, and only what the options change is built again).
if [ "$(cat "$CACHE/src-version" 2>/dev/null)" != "$QT_DEB_VERSION" ]; then
  rm -rf "$CACHE"
fi
mkdir -p "$CACHE"
if [ "$(cat "$CACHE/build/.options" 2>/dev/null)" != "$STAMP_TEXT" ]; then
  rm -f "$CACHE/build/CMakeCache.txt"
fi

# --- Source: a deb-src entry for the archive the apt sources already use ---
SRC=$(find "$CACHE/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' 2>/dev/null | head -n1 || true)
if [ -z "$SRC" ] || [ ! -f "$SRC/CMakeLists.txt" ]; then
if ! apt-get source --print-uris -qq "qt6-base=$QT_DEB_VERSION" >/dev/null 2>&1; then
  SRC_LIST=/etc/apt/sources.list.d/therminel-deb-src.sources
  log "adding deb-src entries to $SRC_LIST"
  python3 - "$SRC_LIST" <<'PY'
import glob, re, sys
out = []
# deb822 files: every stanza of Types "deb" becomes the same stanza as deb-src.
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    if path == sys.argv[1]:
        continue
    for stanza in re.split(r'\n\s*\n', open(path, encoding='utf-8').read()):
        fields = {}
        for line in stanza.splitlines():
            m = re.match(r'^([A-Za-z-]+):\s*(.*)$', line)
            if m:
                fields[m.group(1).lower()] = m.group(2).strip()
        if 'deb' not in fields.get('types', '').split() or fields.get('enabled', 'yes') == 'no':
            continue
        if '/debian' not in fields.get('uris', ''):
            continue
        lines = ['Types: deb-src', 'URIs: ' + fields['uris'], 'Suites: ' + fields['suites'],
                 'Components: ' + fields.get('components', 'main')]
        if 'signed-by' in fields:
            lines.append('Signed-By: ' + fields['signed-by'])
        out.append('\n'.join(lines))
# One-line lists: "deb [opts] URI suite components" gives "deb-src ...".
for path in ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list')):
    try:
        text = open(path, encoding='utf-8').read()
    except OSError:
        continue
    for line in text.splitlines():
        m = re.match(r'^\s*deb\s+((\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*))$', line)
        if m and '/debian' in m.group(3):
            out.append('Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s'
                       % (m.group(3), m.group(4), m.group(5).strip()))
if not out:
    sys.exit('no Debian archive found in the apt sources')
open(sys.argv[1], 'w', encoding='utf-8').write('\n\n'.join(out) + '\n')
PY
  $SUDO "${APT[@]}" update
fi
rm -rf "$CACHE/src" "$CACHE/build"
mkdir -p "$CACHE/src"
# apt checks the files against the archive's signed Sources index.
(cd "$CACHE/src" && apt-get source -q --only-source "qt6-base=$QT_DEB_VERSION" >&2)
SRC=$(find "$CACHE/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
[ -f "$SRC/CMakeLists.txt" ] || { log "no unpacked source in $CACHE/src"; exit 1; }
echo "$QT_DEB_VERSION" > "$CACHE/src-version"
fi

# --- Configure, build, install ---------------------------------------------
cmake -S "$SRC" -B "$CACHE/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" \
  "${CONFIGURE_OPTIONS[@]}" > "$CACHE/configure.log" 2>&1 ||
  { tail -n 60 "$CACHE/configure.log" >&2; exit 1; }
printf '%s' "$STAMP_TEXT" > "$CACHE/build/.options"
cmake --build "$CACHE/build" --parallel "$JOBS" > "$CACHE/build.log" 2>&1 ||
  { grep -m20 -B2 -A8 'error' "$CACHE/build.log" >&2 || tail -n 60 "$CACHE/build.log" >&2; exit 1; }
cmake --install "$CACHE/build" > "$CACHE/install.log" 2>&1 ||
  { tail -n 40 "$CACHE/install.log" >&2; exit 1; }

# The build tree and the source are gigabytes that nothing reads again.
rm -rf "$CACHE/build" "$CACHE/src" "$CACHE/src-version"
printf '%s' "$STAMP_TEXT" > "$CACHE/stamp"
log "built in $(( $(date +%s) - START )) s: $PREFIX"
echo "$PREFIX"
