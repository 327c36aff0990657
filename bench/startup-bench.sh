#!/usr/bin/env bash
# Start-up of the editor against a bare Qt Widgets window, under one virtual
# display with a window manager, as on a desktop. Builds what it runs.
#   bench/startup-bench.sh [--installed] [--runs N] [--settle MS] [--verbose]
# --installed runs the editor installed into a scratch folder, where it finds
# its icon in the icon theme as it does after the package is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
program=$build/save-editor
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ "${1:-}" = --installed ]; then
  shift
  cmake --build --preset default -j1 --target save-editor desktop-icons bare_window startup_bench >/dev/null
  cmake --install "$build" --prefix "$scratch/usr" >/dev/null
  program=$scratch/usr/bin/save-editor
  export XDG_DATA_DIRS="$scratch/usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
else
  cmake --build --preset default -j1 --target save-editor bare_window startup_bench >/dev/null
fi
# The programs' own platform, not the tests' offscreen one, and a runtime
# folder of their own where the session has none.
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$scratch/runtime}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  program=$1; shift
  status=0
  "$0"/bench/startup_bench --wait-wm "$@" "$0"/bench/bare_window "$program" || status=$?
  kill $wm; exit $status' "$build" "$program" "$@"
