#!/usr/bin/env bash
# Sets up, builds and runs every test: a short run of each fuzz target, the
# core's tests built for Windows under Wine, the Windows program built as its
# portable folder and tried under Wine, then the whole suite in a normal build
# (which is also built once with Unix Makefiles, and typed into in its real
# window on a virtual display) and again with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the core's tests with
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
phase() { echo "== $* (at ${SECONDS} s)"; }
# Every build below goes through ccache, whose cache (~/.cache/ccache) lives
# outside the work tree: a clone in any folder reuses what an earlier run
# compiled. Paths inside the clone are hashed relative to it.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
ccache --zero-stats >/dev/null

phase layers
scripts/check-layers.sh

phase fuzz
# A short run of every target on the generated seeds; scripts/fuzz.sh with a
# longer time is the campaign.
scripts/fuzz.sh "${FUZZ_SECONDS:-15}"
phase windows core
scripts/windows-check.sh
phase windows program
scripts/windows-build.sh
scripts/windows-smoke.sh

build_and_test() {
  phase "$1 build"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  if [ "$1" = default ]; then
    # Fault injection and the tests' platform helpers live in the tests'
    # own library; the shipped program must link none of them.
    symbols=$(nm -C build/default/save-editor)
    if leaked=$(grep -E 'files::testing|ScopedFailure|ScopedTemporaryNames|ownerOf|setOwner|makeFifo|privileged\(' <<<"$symbols"); then
      echo "save-editor contains test-only code:" >&2
      echo "$leaked" >&2
      exit 1
    fi
  fi
  ctest --preset "$1"
}
build_and_test default
phase "typing into the real window"
scripts/typing-check.sh
phase "closing the real windows in any order"
scripts/closing-check.sh

# The presets use Ninja, which makes a custom command's output folder by
# itself; CMake's default generator does not. Built once with Unix Makefiles
# too, from an empty folder, with the default build's type and flags so that
# ccache serves its objects.
phase "Unix Makefiles build"
rm -rf build/make
cmake -S . -B build/make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSAVEEDITOR_WERROR=ON \
  -DBUILD_TESTING=OFF -DSAVEEDITOR_BENCH=OFF >/dev/null
cmake --build build/make --parallel "$(nproc)" >build/make.log || { tail -n 40 build/make.log; exit 1; }

build_and_test asan

# A long scan walks its second half on a helper thread; the core's tests
# split their scans often, with small chunks. (Each death test warns of the
# sanitizer's own thread; the warning says nothing of ours.)
phase "tsan build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/core_tests --gtest_brief=1 2>&1 | sed '/Death tests use fork()/d'

# The installed tree and the Debian package of the default build.
phase install and package
scripts/package-check.sh build/default
ccache --show-stats
phase done
