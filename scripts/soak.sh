#!/usr/bin/env bash
# The long soak: the whole scene headless on a virtual clock, a million frames
# at every level of detail (all five side by side), through the beat clock's
# wrap at its ceiling. CI runs a short version as part of the tests (label
# "soak"). Usage: scripts/soak.sh [frames per level (default 1000000)] [level...]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-1000000}
shift || true
levels=("$@")
[ ${#levels[@]} -eq 0 ] && levels=(1 2 3 4 5)
cmake --preset default >/dev/null
cmake --build --preset default --target test_soak >/dev/null
mkdir -p build/default/soak
status=0
pids=()
for level in "${levels[@]}"; do
  (cd build/default/tests/soak &&
   QX_SOAK_FRAMES=$frames SDL_VIDEODRIVER=offscreen ./test_soak --gtest_filter="*/SceneSoak.*/Level$level" \
     >"../../soak/level$level.log" 2>&1) &
  pids+=($!)
done
for i in "${!levels[@]}"; do
  level=${levels[$i]}
  if wait "${pids[$i]}"; then
    echo "== soak level $level: $frames frames, $(grep -Eo '\([0-9]+ ms\)' build/default/soak/level$level.log | tail -1), passed" >&2
  else
    status=1
    echo "== soak level $level: FAILED (build/default/soak/level$level.log)" >&2
    grep -vE '^left=' "build/default/soak/level$level.log" | grep -E 'Failure|Which is|Expected|frame ' | head -10 >&2 || true
  fi
done
exit $status
