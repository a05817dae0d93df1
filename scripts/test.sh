#!/usr/bin/env bash
# Builds and runs every test: native, sanitizers, 32-bit Windows under Wine,
# and the web page in headless Chromium.
# Usage: scripts/test.sh [preset...]   (default: default asan win32 web fuzz)
# "fuzz" runs scripts/fuzz.sh (QX_FUZZ_SECONDS per target, default 60) when
# clang is on the machine. "web" is skipped, with a line saying so, when
# Emscripten (emcc) or Chromium with its driver is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(default asan win32 web fuzz)
status=0
for p in "${presets[@]}"; do
  if [ "$p" = fuzz ]; then
    if ! scripts/fuzz.sh "${QX_FUZZ_SECONDS:-60}"; then status=1; fi
    continue
  fi
  if [ "$p" = web ]; then
    missing=()
    command -v emcc >/dev/null || missing+=(emcc)
    command -v chromium >/dev/null || command -v chromium-browser >/dev/null || [ -n "${QX_CHROMIUM:-}" ] || missing+=(chromium)
    command -v chromedriver >/dev/null || [ -n "${QX_CHROMEDRIVER:-}" ] || missing+=(chromedriver)
    if [ ${#missing[@]} -gt 0 ]; then
      echo "== web: skipped, not installed: ${missing[*]} (scripts/setup.sh installs them)" >&2
      continue
    fi
  fi
  echo "== $p: configure and build" >&2
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" 2>&1 | grep -E 'error|warning: unused|Error' || true
  cmake --build --preset "$p" >/dev/null
  echo "== $p: test" >&2
  if ! ctest --preset "$p"; then status=1; fi
done
exit $status
