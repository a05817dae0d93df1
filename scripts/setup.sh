#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent and quiet when everything is present; works as root or through sudo.
set -euo pipefail

native=(
  cmake g++ make pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libfftw3-dev libpng-dev
  libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  ffmpeg xvfb xauth x11-utils imagemagick clang
  pulseaudio
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev
  libaubio-dev
)
web=(
  emscripten node-acorn chromium chromium-driver python3-selenium
)
# Benchmarks run by hand: the side-by-side peer (projectM) and real
# recordings with known beats for the sync benchmark (songs whose charts'
# tempo maps give the beats).
peer=(
  libprojectm-dev projectm-data
  fretsonfire-songs-muldjord fretsonfire-songs-sectoid
)
cross=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev
  wine wine32:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libglu1-mesa:i386 libgl1:i386 libglx0:i386
)

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${SUDO[@]}" dpkg --add-architecture i386
  need_update=1
fi
for p in "${native[@]}" "${cross[@]}" "${web[@]}" "${peer[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${#missing[@]} package(s): ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq >/dev/null
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
