#!/usr/bin/env bash
# Builds and runs every test: native, sanitizers, and 32-bit Windows under Wine.
# Usage: scripts/test.sh [preset...]   (default: default asan win32 fuzz)
# "fuzz" runs scripts/fuzz.sh (QX_FUZZ_SECONDS per target, default 60) when
# clang is on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(default asan win32 fuzz)
status=0
for p in "${presets[@]}"; do
  if [ "$p" = fuzz ]; then
    if ! scripts/fuzz.sh "${QX_FUZZ_SECONDS:-60}"; then status=1; fi
    continue
  fi
  echo "== $p: configure and build" >&2
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" 2>&1 | grep -E 'error|warning: unused|Error' || true
  cmake --build --preset "$p" >/dev/null
  echo "== $p: test" >&2
  if ! ctest --preset "$p"; then status=1; fi
done
exit $status
