#!/usr/bin/env bash
# Builds the whole program for Windows and lays it out as a portable folder
# with a zip of it:
#   1. Qt for MinGW-w64 from Debian's own qt6-base source, the version of the
#      Linux build; built once into a cache outside the work tree, keyed by
#      version and options, and reused by every later run (an interrupted
#      build resumes where it stopped);
#   2. save-editor.exe against that Qt, and the smoke test's input driver;
#   3. build/windows-gui/portable/<name>/ with the program, the Qt and MinGW
#      runtime DLLs, the platform and style plugins and the licence texts,
#      and build/windows-gui/<name>.zip beside it.
# `scripts/windows-build.sh qt` stops after step 1.
# Cache: $SAVEEDITOR_CACHE, else $XDG_CACHE_HOME/save-editor, else ~/.cache/save-editor.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${SAVEEDITOR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/save-editor}
jobs=${JOBS:-$(nproc)}
build=build/windows-gui
mingw=x86_64-w64-mingw32

# Debian's Qt supplies the host tools (moc, rcc, uic) of the cross build, so
# the cross Qt must be the very same version.
qt_deb_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
debian_mirror=${SAVEEDITOR_DEBIAN_MIRROR:-http://deb.debian.org}
host_cmake_dir=$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/cmake/Qt6$')")

# Only what the program uses. direct2d and directwrite3 go together: without
# the first alone qwindows.dll misses its DirectWrite font database. Debian's
# tarball has no wintab, which the tablet events need.
qt_options=(
  -release -shared -xplatform win32-g++
  -nomake examples -nomake tests
  -no-opengl -no-dbus -no-icu -no-freetype -no-vulkan -no-libjpeg -no-gif
  -qt-zlib -qt-libpng -qt-pcre -qt-harfbuzz -qt-doubleconversion
  -no-feature-sql -no-feature-network -no-feature-xml -no-feature-concurrent
  -no-feature-printsupport -no-feature-testlib
  -no-feature-direct2d -no-feature-directwrite3 -no-feature-tabletevent
)

step() { printf '== %s\n' "$*"; }
now() { date +%s; }
quiet() {  # quiet LOG COMMAND...: the log's tail only when the command fails
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { tail -n 60 "$log"; echo "failed: $* (log: $log)" >&2; exit 1; }
}

qt_key=$({
  echo "$qt_deb_version"
  printf '%s\n' "${qt_options[@]}"
  cat cmake/mingw-w64-compilers.cmake
  $mingw-g++-posix --version | head -n1
} | sha256sum | cut -c1-12)
qt_prefix="$cache/qt-${qt_deb_version}-mingw-$qt_key"

# qt6-base's source through apt, with a source list and state of our own: the
# system's sources and lists are neither read nor written. apt checks the
# signed release file and the hashes of the .dsc and tarballs it lists;
# dpkg-source checks the tarballs against the .dsc again as it unpacks them.
fetch_qt_source() {
  local into=$1
  local apt=$into/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$into/source"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "deb-src [signed-by=$keyring] $debian_mirror/debian bookworm main"
    echo "deb-src [signed-by=$keyring] $debian_mirror/debian bookworm-updates main"
    echo "deb-src [signed-by=$keyring] $debian_mirror/debian-security bookworm-security main"
  } >"$apt/sources.list"
  local apt_options=(
    -q -o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
  )
  apt-get "${apt_options[@]}" update
  (cd "$into/source" && apt-get "${apt_options[@]}" source --download-only "qt6-base=$qt_deb_version")
  local dsc
  dsc=$(echo "$into"/source/qt6-base_*.dsc)
  [ -f "$dsc" ] || { echo "no qt6-base $qt_deb_version source came" >&2; exit 1; }
  dpkg-source -x "$dsc" "$into/src"
}

build_qt() {
  local work="$cache/qt-build-$qt_key"
  local started
  started=$(now)
  if [ -f "$work/configured" ]; then
    step "resuming the Qt build in $work"
  else
    rm -rf "$work" "$qt_prefix"
    mkdir -p "$work/build" "$qt_prefix"
    step "fetching qt6-base $qt_deb_version source"
    fetch_qt_source "$work"
    # Qt's generated toolchain file loads this one by its path: keep a copy
    # that lives as long as the cached Qt does.
    cp cmake/mingw-w64-compilers.cmake "$qt_prefix/mingw-w64.cmake"
    step "configuring Qt for MinGW-w64"
    # Qt is cached whole; a compiler cache would only fill up with its objects.
    (cd "$work/build" && quiet "$work/configure.log" env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER \
      "$work/src/configure" -prefix "$qt_prefix" -qt-host-path /usr \
      "${qt_options[@]}" -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/mingw-w64.cmake" \
      -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir")
    touch "$work/configured"
  fi
  step "building Qt (about 25 minutes on 2 cores; log: $work/build.log)"
  quiet "$work/build.log" nice -n 10 cmake --build "$work/build" --parallel "$jobs"
  quiet "$work/install.log" cmake --install "$work/build"
  # Whoever passes the DLLs on passes on their licences and their source.
  rm -rf "$qt_prefix/licenses" "$qt_prefix/source"
  mkdir -p "$qt_prefix/licenses"
  cp "$work"/src/LICENSES/*.txt "$qt_prefix/licenses/"
  rm -f "$qt_prefix/licenses/LicenseRef-Qt-Commercial.txt"
  cp "$work/src/debian/copyright" "$qt_prefix/licenses/debian-copyright.txt"
  mv "$work/source" "$qt_prefix/source"
  {
    echo "Qt $qt_deb_version, built from Debian's qt6-base source package (in source/) with"
    echo "  configure -qt-host-path /usr ${qt_options[*]}"
    echo "and the MinGW-w64 toolchain file mingw-w64.cmake ($($mingw-g++-posix --version | head -n1))."
  } >"$qt_prefix/BUILD.txt"
  rm -rf "$work"
  echo "$(($(now) - started))" >"$qt_prefix/complete"
  step "Qt built in $(($(now) - started)) s this run"
}

mkdir -p "$cache"
exec 9>"$cache/qt.lock"
flock 9
if [ -f "$qt_prefix/complete" ]; then
  step "Qt for MinGW-w64 from the cache: $qt_prefix"
else
  build_qt
fi
flock -u 9
[ "${1:-}" = qt ] && exit 0

step "host tools"
cmake --preset default >/dev/null
cmake --build --preset default --target make-icon

step "save-editor.exe"
started=$(now)
# The windows-gui preset builds into $build against this Qt.
export SAVEEDITOR_QT_PREFIX=$qt_prefix
cmake --preset windows-gui >/dev/null
cmake --build --preset windows-gui --parallel "$jobs"
echo "built in $(($(now) - started)) s"

exe=$build/save-editor.exe
# A GUI program (subsystem 2) opens no console window beside its own. (The
# headers are read whole first: grep -q would stop objdump with a broken pipe.)
headers=$($mingw-objdump -p "$exe")
grep -q '^Subsystem[[:space:]]*0*2[[:space:]]' <<<"$headers" ||
  { echo "save-editor.exe is not a Windows GUI program" >&2; exit 1; }
grep -q activeCodePage "$exe" || { echo "save-editor.exe carries no manifest" >&2; exit 1; }

. "$build/project.env"
name="save-editor-$SAVEEDITOR_VERSION-windows-x64"
folder=$build/portable/$name
step "portable folder $folder"
rm -rf "$build/portable" "$build/$name.zip"
mkdir -p "$folder/platforms" "$folder/styles" "$folder/licenses"
runtime=$($mingw-g++-posix -print-file-name=libstdc++-6.dll)
cp "$exe" "$qt_prefix"/bin/Qt6{Core,Gui,Widgets}.dll "$folder/"
cp "$runtime" "$(dirname "$runtime")/libgcc_s_seh-1.dll" /usr/$mingw/lib/libwinpthread-1.dll "$folder/"
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
find "$folder" -name '*.dll' -o -name '*.exe' | xargs $mingw-strip --strip-unneeded
cp -r "$qt_prefix/licenses" "$folder/licenses/Qt"
cp "$qt_prefix/BUILD.txt" "$folder/licenses/Qt/BUILD.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$folder/licenses/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$folder/licenses/mingw-w64-winpthreads.txt"
# Texts for Notepad of every Windows version: UTF-8 with a byte-order mark
# and CRLF line ends (older Notepad shows LF-only text as one line).
notepad_text() {  # notepad_text SOURCE TARGET
  { [ "$(head -c 3 "$1")" = $'\xef\xbb\xbf' ] || printf '\xef\xbb\xbf'; sed 's/\r$//; s/$/\r/' "$1"; } >"$2"
  if grep -q $'[^\r]$' "$2" || grep -qx '' "$2"; then echo "$2 has a line without CRLF" >&2; exit 1; fi
}
notepad_text packaging/windows/README.txt "$folder/README.txt"
mkdir -p "$folder/使用说明"
notepad_text docs/使用说明.md "$folder/使用说明/使用说明.txt"
cp docs/*.png "$folder/使用说明/"

# Every DLL that the program and its plugins import is in the folder or is
# part of Windows: MinGW-w64 has an import library for each of those, and the
# api-ms-win-* names are API sets that the Windows loader itself resolves.
missing=$(find "$folder" -name '*.dll' -o -name '*.exe' | xargs $mingw-objdump -p |
  sed -n 's/^[[:space:]]*DLL Name: //p' | sort -uf | while read -r dll; do
    base=$(echo "${dll%.*}" | tr '[:upper:]' '[:lower:]')
    case $base in api-ms-win-*) continue ;; esac
    [ -e "$folder/$dll" ] || [ -e "/usr/$mingw/lib/lib$base.a" ] || echo "$dll"
  done)
[ -z "$missing" ] || { echo "not in the folder: $missing" >&2; exit 1; }

# The Qt source that built the DLLs goes beside the zip, for whoever passes it on.
mkdir -p "$build/qt-source"
cp "$qt_prefix"/source/qt6-base_* "$build/qt-source/"
(cd "$build/portable" && zip -q -r -X "../$name.zip" "$name")
echo "$PWD/$folder" >"$build/portable-folder"
echo "folder: $(du -sh "$folder" | cut -f1)  zip: $(du -h "$build/$name.zip" | cut -f1) ($build/$name.zip)"
