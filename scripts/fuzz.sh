#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) and runs each for SECONDS (default 60) over its seed
# corpus in fuzz/corpus/<target>/. New inputs go to build/fuzz/corpus/<target>/, kept between
# runs; a crash, leak, time-out or memory blow-up leaves its input in
# build/fuzz/findings/<target>/ and makes the script fail. Prints executions and coverage.
# Runs FUZZ_JOBS targets at once (default: one per core); FUZZ_RUNS, when set, also ends a
# target after that many executions, whichever comes first.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
bash scripts/install-deps.sh
cmake --preset fuzz -DORLO_WERROR=ON >/dev/null
cmake --build --preset fuzz

if [ $# -gt 0 ]; then targets=("$@"); else
  mapfile -t targets < <(ls fuzz/corpus)
fi
jobs=${FUZZ_JOBS:-$(nproc)}
run_target() {
  local target=$1 work=build/fuzz/corpus/$1 findings=build/fuzz/findings/$1 dict=() runs=() rc=0
  mkdir -p "$work" "$findings"
  [ "$target" = picture_file_fuzzer ] || dict=(-dict=fuzz/json.dict)
  [ -z "${FUZZ_RUNS:-}" ] || runs=(-runs="$FUZZ_RUNS")
  build/fuzz/fuzz/"$target" "${dict[@]}" "${runs[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1 || rc=$?
  echo "$rc" >"build/fuzz/$target.status"
}
running=0
for target in "${targets[@]}"; do
  rm -f "build/fuzz/$target.status"
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
wait || true

status=0
printf '%-26s %14s %10s %8s %s\n' target executions exec/s cover result
for target in "${targets[@]}"; do
  log=build/fuzz/$target.log result=ok
  [ "$(cat "build/fuzz/$target.status" 2>/dev/null)" = 0 ] || { result="FAILED (see $log)"; status=1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cover=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-26s %14s %10s %8s %s\n' "$target" "${runs:-?}" "${rate:-?}" "${cover:-?}" "$result"
done
exit $status
