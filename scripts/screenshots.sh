#!/usr/bin/env bash
# Regenerates the README's screenshots from the program itself, and draws
# every category picker into build/screenshots for review.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target screenshot make-demo-folder
# The demo folder in a scratch folder of its own, never in one a player may
# have made; the windows are drawn from inside it, so that the folder box
# shows the same path ("剑三 演示") every time.
tools=$PWD/build/default/tools
docs=$PWD/docs
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
demo="剑三 演示"
screenshot() { (cd "$scratch" && QT_QPA_PLATFORM=offscreen "$tools/screenshot" "$@"); }
"$tools/make-demo-folder" "$scratch/$demo" >/dev/null
mkdir -p docs build/screenshots
shots=$PWD/build/screenshots
screenshot "$docs/main-window.png" "$demo"
echo "wrote docs/main-window.png"
for window in frmFaBao frmItem frmFuZhu frmPer frmChaNam; do
  screenshot "$docs/$window.png" "$demo" "$window"
  echo "wrote docs/$window.png"
done
for window in frmRecover frmIFaBao frmWeapon frmShield frmLives frmQita frmFU; do
  screenshot "$shots/$window.png" "$demo" "$window"
done
echo "wrote the other pickers to build/screenshots"

# Each window again at 150 % and 200 %, to look at (not committed); every
# picture above is named after the window it shows.
for png in docs/*.png build/screenshots/frm*.png; do
  window=$(basename "$png" .png)
  case "$window" in *@*) continue ;; esac
  for scale in 1.5 2; do
    out="$shots/$window@${scale}x.png"
    if [ "$window" = main-window ]; then
      QT_SCALE_FACTOR=$scale screenshot "$out" "$demo"
    else
      QT_SCALE_FACTOR=$scale screenshot "$out" "$demo" "$window"
    fi
  done
done
echo "wrote build/screenshots/*@1.5x.png and *@2x.png"
