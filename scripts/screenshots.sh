#!/usr/bin/env bash
# Regenerates the README's screenshots from the program itself.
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
for window in frmFaBao frmPer frmChaNam; do
  QT_QPA_PLATFORM=offscreen build/default/tools/screenshot "docs/$window.png" "$demo" "$window"
done
echo "wrote docs/main-window.png docs/frmFaBao.png docs/frmPer.png docs/frmChaNam.png"
