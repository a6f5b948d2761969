#!/usr/bin/env bash
# Cross-builds Therminel for 64-bit Windows with Debian's mingw-w64 into
# build-windows/ and packs it:
#   build-windows/therminel-report.exe                    static: no DLL beside it
#   build-windows/therminel-<version>-windows-x64.zip      the exe, the licence, a read-me
# Installs what it needs (mingw-w64, Wine for the tests) like the other scripts.
#
#   scripts/build_windows.sh
# THERMINEL_LINUX_REPORT=path/to/therminel-report (the Linux build's) lets
# the tests compare the outputs of the two builds byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-windows
TOOLCHAIN=$ROOT/cmake/toolchain-mingw-w64-x86_64.cmake
VERSION=$(sed -n 's/^project(Therminel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
JOBS=${JOBS:-4}

# --- What the build needs -------------------------------------------------
WINDOWS_PACKAGES=(
  cmake ninja-build
  mingw-w64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64
  googletest nlohmann-json3-dev
  zip icoutils
)

install_tools() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}" >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# --- The command-line tool and the unit tests -----------------------------
# configure_windows [CMAKE ARGS...]: the one Windows build folder; later
# steps (the window) add their own options here.
configure_windows() {
  local linux_report=()
  [ -n "${THERMINEL_LINUX_REPORT:-}" ] && linux_report=(-DTHERMINEL_LINUX_REPORT="$(realpath "$THERMINEL_LINUX_REPORT")")
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DTHERMINEL_BENCH=OFF "${linux_report[@]}" "$@" >/dev/null
}

build_windows() {
  cmake --build "$BUILD" -j"$JOBS"
  cp "$BUILD/tools/report/therminel-report.exe" "$BUILD/therminel-report.exe"
  x86_64-w64-mingw32-strip --strip-unneeded "$BUILD/therminel-report.exe"
}

# The exe may need Windows' own DLLs only, never one of the compiler's.
check_static() {
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  local dll
  for dll in $dlls; do
    case $dll in
      kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | api-ms-win-*) ;;
      *) echo "build_windows: $1 needs $dll beside it" >&2; exit 1 ;;
    esac
  done
}

# --- The zip ---------------------------------------------------------------
# make_report_zip: the exe, the licence and the read-me, as text files with
# Windows line ends for Notepad.
make_report_zip() {
  local name=therminel-$VERSION-windows-x64
  local stage=$BUILD/zip-stage/$name
  rm -rf "$BUILD/zip-stage"
  mkdir -p "$stage"
  cp "$BUILD/therminel-report.exe" "$stage/"
  local licence=$ROOT/LICENSE
  [ -f "$licence" ] || licence=$ROOT/debian/copyright
  sed 's/$/\r/' "$licence" > "$stage/LICENSE.txt"
  sed 's/$/\r/' "$ROOT/resources/windows/README-report.txt" > "$stage/README.txt"
  rm -f "$BUILD/$name.zip"
  (cd "$BUILD/zip-stage" && find "$name" -type f | LC_ALL=C sort | zip -q -X -@ "$BUILD/$name.zip")
  echo "$BUILD/$name.zip"
}

# --- The window --------------------------------------------------------------
# (Qt for Windows and Therminel.exe: added here as a step of its own.)

main() {
  install_tools "${WINDOWS_PACKAGES[@]}"
  configure_windows -DTHERMINEL_GUI=OFF
  build_windows
  check_static "$BUILD/therminel-report.exe"
  make_report_zip
}

main "$@"
