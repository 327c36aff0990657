#!/usr/bin/env bash
# Regenerates the README's screenshot from the program itself.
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
QT_QPA_PLATFORM=offscreen build/default/tools/screenshot docs/frmFaBao.png "$demo" frmFaBao
echo "wrote docs/main-window.png docs/frmFaBao.png"

# Each window again at 150 % and 200 %, to look at (not committed): the
# README's pictures are named after the window they show.
mkdir -p build/screenshots
for png in docs/*.png; do
  window=$(basename "$png" .png)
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
