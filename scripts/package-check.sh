#!/usr/bin/env bash
# Installs the default build into a scratch root and validates the desktop
# entry and the AppStream metadata there, then builds the Debian package,
# unpacks it into another scratch root and checks that everything is in it.
# usage: package-check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
. "$build/project.env"
app_id=$SAVEEDITOR_APP_ID version=$SAVEEDITOR_VERSION
[ -n "$app_id" ] && [ -n "$SAVEEDITOR_ICON_SIZES" ] || { echo "$build makes no Linux desktop files" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Everything the program installs, under /usr.
expected=(
  usr/bin/save-editor
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
)
for size in $SAVEEDITOR_ICON_SIZES; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
# The player's guide and its pictures.
[ -n "$SAVEEDITOR_GUIDE" ] || { echo "$build installs no player's guide" >&2; exit 1; }
for file in $SAVEEDITOR_GUIDE; do
  expected+=("usr/share/doc/save-editor/$file")
done

check_root() {  # check_root ROOT WHAT
  local root=$1 file
  for file in "${expected[@]}"; do
    [ -s "$root/$file" ] || { echo "missing from $2: /$file"; exit 1; }
  done
  local extra
  extra=$(cd "$root" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
  [ -z "$extra" ] || { echo "unexpected in $2: $extra"; exit 1; }
  for size in $SAVEEDITOR_ICON_SIZES; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png" | grep -q "PNG image data, $size x $size," ||
      { echo "$2: the ${size}px icon is not a $size x $size PNG"; exit 1; }
  done
  grep -q '^# Quen剑三存档文件全功能修改器 使用说明' "$root/usr/share/doc/save-editor/使用说明.md" ||
    { echo "$2: the guide is not the Chinese player's guide"; exit 1; }
  [ "$("$root/usr/bin/save-editor" --version)" = "save-editor $version" ] ||
    { echo "$2: the installed program does not answer --version"; exit 1; }
}

DESTDIR="$scratch/install" cmake --install "$build" --prefix /usr >/dev/null
check_root "$scratch/install" "cmake --install"
desktop-file-validate --no-hints "$scratch/install/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --strict "$scratch/install/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null
appstreamcli validate-tree --no-net --strict "$scratch/install" >/dev/null
grep -qx 'Categories=Game;Utility;' "$scratch/install/usr/share/applications/$app_id.desktop"
echo "installed tree: ${#expected[@]} files, desktop entry and metadata valid"

(cd "$build" && cpack -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/deb/*.deb)
dpkg-deb -x "$deb" "$scratch/root"
check_root "$scratch/root" "$(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
for library in libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libc6; do
  field Depends | grep -q "\b$library (>=" || { echo "$(basename "$deb") does not depend on $library"; exit 1; }
done
[ "$(field Recommends)" = fonts-wqy-microhei ] || { echo "$(basename "$deb") does not recommend the CJK font"; exit 1; }
[ "$(field Package)" = save-editor ] && [ "$(field Version)" = "$version" ]
echo "$(basename "$deb"): Depends: $(field Depends)"
