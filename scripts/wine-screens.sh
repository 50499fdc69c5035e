#!/usr/bin/env bash
# Runs the screen-fit cases of the Windows tests on the screens most people have: 1366x768 at
# 100 % and 1920x1080 at 125 % and 150 %, each with a 48-DIP taskbar at the bottom. Each screen
# gets its own Xvfb display and Wine session; Wine takes its scaling from LogPixels and the
# work area (the screen less the taskbar) from the display's _NET_WORKAREA.
# Usage: scripts/wine-screens.sh [build folder] [more ctest arguments]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/windows}"
shift || true
source "$here/wine-env.sh" "$build"

status=0
for screen in "1366 768 96" "1920 1080 120" "1920 1080 144"; do
  read -r width height dpi <<<"$screen"
  taskbar=$((48 * dpi / 96))
  echo "=== ${width}x${height} at ${dpi} DPI, taskbar ${taskbar} px"
  # -noreset: the work area set on the root window stays while no client is connected.
  xvfb-run -a -s "-noreset -screen 0 ${width}x${height}x24" bash -c '
    set -u
    source "'"$here"'/wine-env.sh" "'"$build"'"
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0,0,'"$width"','"$((height - taskbar))"'"
    wine_session_start
    wine reg add "HKCU\Control Panel\Desktop" /v LogPixels /t REG_DWORD /d '"$dpi"' /f \
      >/dev/null 2>&1
    ctest --test-dir "'"$build"'" --output-on-failure --timeout 180 -R "^ScreenFit\\." "$@"
    rc=$?
    wine_session_end
    exit $rc' _ "$@" || status=1
done
exit $status
