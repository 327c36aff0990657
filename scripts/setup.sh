#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshots need.
# Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  ccache                # the test command's compiler cache, kept outside the work tree
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev  # libFuzzer and the sanitizer runtimes for the fuzz targets
  qt6-base-dev          # Qt Widgets and Qt Test, with the offscreen and xcb platforms
  qt6-translations-l10n # Qt's own Chinese texts (qtbase_zh_CN.qm), built into the program
  fonts-wqy-microhei    # without a CJK font every Chinese character renders as a box
  xvfb xauth            # a virtual display, to run the program where there is none
  openbox xdotool xclip x11-xserver-utils  # the typing check: a window manager, real keys, the clipboard, xmodmap
  g++-mingw-w64-x86-64-posix wine64  # the Windows build, its tests and smoke test under Wine
  desktop-file-utils appstream dpkg-dev file  # the desktop entry, metadata and Debian package checked
  zip                   # the portable Windows folder zipped (dpkg-dev above also unpacks Qt's source)
  util-linux            # setpriv: the permission cases run as an unprivileged user
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
