#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, without a display:
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# The Wine prefix is kept inside the build folder (MVPROT_WINEPREFIX, by
# default build/windows/wine), never in the user's home; it is made on the
# first run. Wine's own messages are off, and a crash ends the program with a
# failure instead of starting Wine's debugger.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${MVPROT_WINEPREFIX:-$here/build/windows/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.mvprot-ready" ]; then
  mkdir -p "$WINEPREFIX"
  # One process makes the prefix; the others wait for it.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.mvprot-ready" ]; then
      wineboot --init >/dev/null 2>&1 || true
      # No debugger on a crash: the process ends with the exception's code.
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.mvprot-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# One Wine session for the prefix, kept for two minutes after its last
# program: without it, each program's end may stop the server just as the
# next one connects ("wine client error: recvmsg: Connection reset by
# peer"). The session's own processes (services, explorer) start with the
# first program and inherit its standard streams: a session is therefore
# started first, on /dev/null, so that no caller waits for them to close.
server=$(printf 'server-%x-%x' $(stat -L -c '%d %i' "$WINEPREFIX"))
if ! compgen -G "/tmp/.wine-$(id -u)/$server/socket" >/dev/null &&
  ! compgen -G "/tmp/wine-*/$server/socket" >/dev/null; then
  wineserver -p120 </dev/null >/dev/null 2>&1 || true
  wine cmd.exe /c rem </dev/null >/dev/null 2>&1 || true
fi

# MVPROT_WINE_LOCALE (such as de_DE.UTF-8) sets the locale that Wine takes
# its code page and language from, for Wine alone.
if [ -n "${MVPROT_WINE_LOCALE:-}" ]; then
  exec env LC_ALL="$MVPROT_WINE_LOCALE" LANG="$MVPROT_WINE_LOCALE" wine "$@"
fi
exec wine "$@"
