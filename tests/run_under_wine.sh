#!/usr/bin/env bash
# Runs a 32-bit Windows test program under Wine, in a prefix of the project's
# own, on an X display (Xvfb when none is set).
set -u
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${QX_WINEPREFIX:-${TMPDIR:-/tmp}/quavertix-wine-$(id -u)}
export WINEDLLOVERRIDES="mscoree,mshtml="
# Windows stay unmanaged: with no window manager on Xvfb, Wine would otherwise
# wait two seconds for every destroyed window to be withdrawn.
if [ ! -f "$WINEPREFIX/.quavertix-unmanaged" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
    if [ ! -f "$WINEPREFIX/.quavertix-unmanaged" ]; then
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 &&
        touch "$WINEPREFIX/.quavertix-unmanaged"
    fi
    wineserver -w
  ) 9>"$WINEPREFIX.lock"
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" wine "$@"
fi
exec wine "$@"
