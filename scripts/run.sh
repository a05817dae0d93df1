#!/usr/bin/env bash
# Builds the native program and plug-in and starts the dancer on the built-in
# demo track: in a window with sound, or, without a display, rendered to
# quavertix-demo.mp4 in the directory this was started from.
set -euo pipefail
here="$(pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
cd "$here"
exec "$root/build/default/quavertix" "$@"
