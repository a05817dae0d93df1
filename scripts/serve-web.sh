#!/usr/bin/env bash
# Builds the web page (the web preset, into build/web/) and serves it on
# 127.0.0.1 for a local look: open the address it prints.
# Usage: scripts/serve-web.sh [port]   (default 8450)
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8450}"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
cmake --preset web >/dev/null
cmake --build --preset web
echo "serve-web: http://127.0.0.1:${port}/ (Ctrl+C stops)" >&2
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
