# Sourced by the scripts that run Windows programs under Wine: a throwaway prefix inside
# the build folder, no Gecko/Mono installers, no desktop menu entries, Wine quiet.
# Usage: source scripts/wine-env.sh <build folder>
export WINEPREFIX="$(cd "$1" && pwd)/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe="

# Makes a new prefix and starts one Wine session for everything that follows. Must run
# inside the X display the tests use: a session started without one cannot make windows.
wine_session_start() {
  rm -rf "$WINEPREFIX"
  wine wineboot -i >/dev/null 2>&1 </dev/null
  # A crashing program must not open a dialog that waits for ever.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # No window manager runs on the test display: Wine then waits 2 s for one at every hide
  # of a managed window (the tray's included). Unmanaged windows hide at once. A real
  # desktop (WINE_MANAGED=Y) keeps its window manager's frames.
  if [ "${WINE_MANAGED:-N}" != Y ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  fi
  # Wine has no "Segoe UI" and would take whatever face fontconfig offers (DejaVu Sans on a
  # bare machine, which is wider): the windows are drawn and measured in Liberation Sans,
  # Arial's metrics, on every machine.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v "Segoe UI" /t REG_SZ /d "Liberation Sans" /f >/dev/null 2>&1
  wineserver -w
  wineserver -p
  # Wine's services inherit the stdio of the process that starts them; started here with
  # stdio detached, they do not hold ctest's output pipes open (3 s per test otherwise).
  wine wineboot >/dev/null 2>&1 </dev/null
}

wine_session_end() {
  wineserver -k 2>/dev/null || true
}
