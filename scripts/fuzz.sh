#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each, at most one per core at a time, on
# its corpus in build/fuzz/corpus/<target> (kept from run to run) and on seeds
# written afresh by make-seeds from the tests' save builder. Prints, per
# target, the executions, executions a second, the coverage (cov: edges, ft:
# features, from libFuzzer's last status line) and the findings: inputs that
# crashed, leaked, hung or ran out of memory, kept in build/fuzz/findings/<target>.
# Exits non-zero when a target found something or failed to run.
#
#   scripts/fuzz.sh SECONDS [TARGET...]   e.g. scripts/fuzz.sh 60 name_fuzz
#   JOBS=1 scripts/fuzz.sh 600            builds with one job; runs JOBS targets at a time
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
jobs=${JOBS:-$(nproc)}

export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" >build/fuzz-build.log || { tail -n 40 build/fuzz-build.log; exit 1; }

out=build/fuzz
rm -rf "$out/seeds"
"$out/fuzz/make-seeds" "$out/seeds"

# The targets that patch a file allocate a save-sized buffer or two per
# input; ASan's default 256 MB quarantine keeps handing out fresh pages for
# them, which doubles the time spent in the kernel. A smaller one still
# catches a use of memory freed in the same or a recent input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}

if [ $# -gt 0 ]; then
  targets=()
  for name in "$@"; do targets+=("$out/fuzz/$name"); done
else
  targets=("$out"/fuzz/*_fuzz)
fi

stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT

run() {
  local target=$1 name
  name=$(basename "$target")
  mkdir -p "$out/corpus/$name" "$out/findings/$name"
  local seeds=()
  [ -d "$out/seeds/$name" ] && seeds=("$out/seeds/$name")
  # A hang is a finding too: an input may take 25 s at most.
  local status=0
  "$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name/" "$out/corpus/$name" "${seeds[@]}" >"$out/$name.log" 2>&1 || status=$?
  echo "$status" >"$out/$name.status"
}

report() {
  local name=$1 log="$out/$1.log" runs rate cov found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  found=$(find "$out/findings/$name" -type f -newer "$stamp" \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  printf '%-15s %12s executions %8s exec/s  %-22s findings: %s\n' "$name" "${runs:-?}" "${rate:-?}" "${cov:-cov: ?}" \
    "$(if [ -n "$found" ]; then echo "$(wc -l <<<"$found") ($(tr '\n' ' ' <<<"$found"))"; else echo 0; fi)"
  if [ -n "$found" ] || [ -z "$runs" ] || [ "$(cat "$out/$name.status")" != 0 ]; then
    tail -n 30 "$log"
    return 1
  fi
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run "$target" &
done
wait

failed=0
total=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  report "$name" || failed=1
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -n 1)
  total=$((total + ${runs:-0}))
done
echo "all targets: $total executions in all"
exit "$failed"
