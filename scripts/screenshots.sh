#!/usr/bin/env bash
# Regenerates the README's screenshots from the program itself, and draws
# every category picker into build/screenshots for review.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target screenshot make-demo-folder
# A fixed folder, so the picture shows the same path every time.
demo="/tmp/剑三 演示"
rm -rf "$demo"
trap 'rm -rf "$demo"' EXIT
build/default/tools/make-demo-folder "$demo" >/dev/null
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/default/tools/screenshot docs/main-window.png "$demo"
echo "wrote docs/main-window.png"
for window in frmFaBao frmItem frmFuZhu frmPer frmChaNam; do
  QT_QPA_PLATFORM=offscreen build/default/tools/screenshot "docs/$window.png" "$demo" "$window"
  echo "wrote docs/$window.png"
done
mkdir -p build/screenshots
for window in frmRecover frmIFaBao frmWeapon frmShield frmLives frmQita frmFU; do
  QT_QPA_PLATFORM=offscreen build/default/tools/screenshot "build/screenshots/$window.png" "$demo" "$window"
done
echo "wrote the other pickers to build/screenshots"

# Each window again at 150 % and 200 %, to look at (not committed); every
# picture above is named after the window it shows.
for png in docs/*.png build/screenshots/frm*.png; do
  window=$(basename "$png" .png)
  case "$window" in *@*) continue ;; esac
  for scale in 1.5 2; do
    out="build/screenshots/$window@${scale}x.png"
    if [ "$window" = main-window ]; then
      QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=offscreen build/default/tools/screenshot "$out" "$demo"
    else
      QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=offscreen build/default/tools/screenshot "$out" "$demo" "$window"
    fi
  done
done
echo "wrote build/screenshots/*@1.5x.png and *@2x.png"
