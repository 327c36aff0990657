#!/usr/bin/env bash
# Sets up, builds and runs every test: a short run of each fuzz target, the
# core's tests built for Windows under Wine, the Windows program built as its
# portable folder and tried under Wine, then the whole suite in a normal build
# and again with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
phase() { echo "== $* (at ${SECONDS} s)"; }

phase fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in build/fuzz/fuzz/*_fuzz; do
  corpus="build/fuzz/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  log="build/fuzz/$(basename "$target").log"
  if ! "$target" -max_total_time="${FUZZ_SECONDS:-15}" "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    exit 1
  fi
  echo "$(basename "$target"): $(grep -E '^Done' "$log")"
done
phase windows core
scripts/windows-check.sh
phase windows program
scripts/windows-build.sh
scripts/windows-smoke.sh

for preset in default asan; do
  phase "$preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The installed tree and the Debian package of the default build.
phase install and package
scripts/package-check.sh build/default
phase done
