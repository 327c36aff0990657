#!/usr/bin/env bash
# Sets up, builds and runs every test, or only the phases named:
#   scripts/test.sh            every phase, in the order of --list (what CI runs)
#   scripts/test.sh --list     the phases, one a line, with what each runs
#   scripts/test.sh PHASE…     those phases, in the order given
# A phase builds what it needs itself, so any one can run alone.
set -euo pipefail
cd "$(dirname "$0")/.."

phases=(layers fuzz windows default gui make asan tsan package)
describe() {
  case $1 in
    layers) echo "every include runs down the floors and no feature includes another" ;;
    fuzz) echo "a short run of every fuzz target (FUZZ_SECONDS, 15 by default)" ;;
    windows) echo "the core's tests built for Windows under Wine, then the portable folder built and tried under Wine" ;;
    default) echo "the normal build, the check that its program holds no test-only code, and every test" ;;
    gui) echo "the real windows on a virtual display: typing into the folder box, closing in any order" ;;
    make) echo "the program built once with Unix Makefiles, CMake's default generator" ;;
    asan) echo "every test under AddressSanitizer and UndefinedBehaviorSanitizer" ;;
    tsan) echo "the core's tests under ThreadSanitizer" ;;
    package) echo "the installed tree and the Debian package of the normal build" ;;
  esac
}

if [ "${1:-}" = --list ]; then
  for p in "${phases[@]}"; do printf '%-8s %s\n' "$p" "$(describe "$p")"; done
  exit 0
fi
chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=("${phases[@]}")
for p in "${chosen[@]}"; do
  [ -n "$(describe "$p")" ] || { echo "no phase '$p'; scripts/test.sh --list names them" >&2; exit 2; }
done

scripts/setup.sh
phase() { echo "== $* (at ${SECONDS} s)"; }
# Every build below goes through ccache, whose cache (~/.cache/ccache) lives
# outside the work tree: a clone in any folder reuses what an earlier run
# compiled. Paths inside the clone are hashed relative to it.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
ccache --zero-stats >/dev/null

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

run_layers() { scripts/check-layers.sh; }

# A short run of every target on the generated seeds; scripts/fuzz.sh with a
# longer time is the campaign.
run_fuzz() { scripts/fuzz.sh "${FUZZ_SECONDS:-15}"; }

run_windows() {
  phase "windows core"
  scripts/windows-check.sh
  phase "windows program"
  scripts/windows-build.sh
  scripts/windows-smoke.sh
}

run_default() {
  build default
  # Fault injection and the tests' platform helpers live in the tests'
  # own library; the shipped program must link none of them.
  local symbols leaked
  symbols=$(nm -C build/default/save-editor)
  if leaked=$(grep -E 'files::testing|ScopedFailure|ScopedTemporaryNames|ownerOf|setOwner|makeFifo|privileged\(' <<<"$symbols"); then
    echo "save-editor contains test-only code:" >&2
    echo "$leaked" >&2
    exit 1
  fi
  ctest --preset default
}

run_gui() {
  build default
  phase "typing into the real window"
  scripts/typing-check.sh
  phase "closing the real windows in any order"
  scripts/closing-check.sh
}

# The presets use Ninja, which makes a custom command's output folder by
# itself; CMake's default generator does not. Built from an empty folder, with
# the default build's type and flags so that ccache serves its objects.
run_make() {
  rm -rf build/make
  cmake -S . -B build/make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSAVEEDITOR_WERROR=ON \
    -DBUILD_TESTING=OFF -DSAVEEDITOR_BENCH=OFF >/dev/null
  cmake --build build/make --parallel "$(nproc)" >build/make.log || { tail -n 40 build/make.log; exit 1; }
}

run_asan() {
  build asan
  ctest --preset asan
}

# A long scan walks its second half on a helper thread; the core's tests
# split their scans often, with small chunks. (Each death test warns of the
# sanitizer's own thread; the warning says nothing of ours.)
run_tsan() {
  build tsan
  TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/core_tests --gtest_brief=1 2>&1 | sed '/Death tests use fork()/d'
}

run_package() {
  build default
  scripts/package-check.sh build/default
}

for p in "${chosen[@]}"; do
  phase "$p: $(describe "$p")"
  "run_$p"
done
ccache --show-stats
phase done
