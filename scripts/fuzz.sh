#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, fuzz preset) and runs each one: first
# once over its committed seed corpus fuzz/corpus/<target>/ (the regression
# cases), then for a bounded time, all targets side by side.
# Usage: scripts/fuzz.sh [seconds per target (default 60)] [target...]
# New inputs the fuzzer finds go to build/fuzz/corpus/<target>/ (kept between
# runs); a crashing input goes to build/fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, skipped" >&2
  exit 0
fi
echo "== fuzz: configure and build" >&2
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz 2>&1 | grep -E 'error|warning' || true
cmake --build --preset fuzz >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in build/fuzz/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
pids=()
for t in "${targets[@]}"; do
  exe=$PWD/build/fuzz/fuzz/fuzz_$t
  seeds=$PWD/fuzz/corpus/$t
  work=$PWD/build/fuzz/corpus/$t
  artifacts=$PWD/build/fuzz/artifacts/$t
  mkdir -p "$seeds" "$work" "$artifacts" "build/fuzz/run/$t"
  log=$PWD/build/fuzz/$t.log
  (
    # The log file of a fatal error lands in the working directory.
    cd "build/fuzz/run/$t"
    # Every committed input once: the regression cases of earlier findings.
    "$exe" -runs=0 -artifact_prefix="$artifacts/" "$seeds" >"$log" 2>&1 &&
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$work" "$seeds" >>"$log" 2>&1
  ) &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "== fuzz $t: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' build/fuzz/$t.log | tail -1 || true), clean" >&2
  else
    status=1
    echo "== fuzz $t: FAILED (log build/fuzz/$t.log, inputs in build/fuzz/artifacts/$t/)" >&2
    grep -E 'ERROR|SUMMARY|invariant|runtime error|Test unit written' "build/fuzz/$t.log" | head -20 >&2 || true
  fi
done
exit $status
