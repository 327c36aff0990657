#!/usr/bin/env bash
# Builds the core and its tests for Windows with MinGW-w64 and runs them
# under Wine: the file layer's wide paths, replacing renames and letter-case
# rules are checked where the players run the program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows  # the windows-core preset's folder
cmake --preset windows-core >/dev/null
cmake --build --preset windows-core
. scripts/wine-env.sh
status=0
"$wine" "$build/tests/core_tests.exe" --gtest_brief=1 || status=$?
# Wine's own server stays behind for a while otherwise.
"$wineserver" -k 2>/dev/null || true
exit "$status"
