#!/usr/bin/env bash
# Start-up of the editor against a bare Qt Widgets window, under one virtual
# display with a window manager, as on a desktop. Builds what it runs.
#   bench/startup-bench.sh [--runs N] [--verbose]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
cmake --build --preset default -j1 --target save-editor bare_window startup_bench >/dev/null
# The programs' own platform, not the tests' offscreen one, and a runtime
# folder of their own where the session has none.
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  status=0
  "$0"/bench/startup_bench --wait-wm "$@" "$0"/bench/bare_window "$0"/save-editor || status=$?
  kill $wm; exit $status' "$build" "$@"
