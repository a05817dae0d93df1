#!/usr/bin/env bash
# Builds the native program and plug-in and starts the dancer on the built-in
# demo track (in a window with sound; without a display it renders
# quavertix-demo.mp4 in the current directory instead).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake --preset default -S "$root" >/dev/null
cmake --build --preset default >/dev/null
exe="$root/build/default/app/quavertix"
if [ ! -x "$exe" ]; then
  echo "run: the quavertix program is not built yet in this checkout" >&2
  exit 1
fi
exec "$exe" "$@"
