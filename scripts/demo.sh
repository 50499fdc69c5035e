#!/usr/bin/env bash
# The main job: Kestrin (kestrin.exe under Wine) watching the bundled box simulator while it
# plays a lively scenario: 5G and 4G lost and back, a watched phone getting weak and good
# again, a watched tablet dropping off and coming back, a guest phone joining.
#
#   bash scripts/demo.sh                the box simulator on a loopback address
#   bash scripts/demo.sh 192.168.12.1   your own T-Mobile box instead (nothing of the
#                                       simulator; type the box's admin password in
#                                       Kestrin's password dialog); "192.168.12.1:8080"
#                                       names the port of a box that needs one
#   DEMO_PORT=8080 bash scripts/demo.sh the simulator plays newer firmware: it serves on
#                                       port 8080 only and refuses port 80, and Kestrin
#                                       finds it there
#
# On your desktop Kestrin runs until you press Ctrl+C (or choose Exit in Kestrin). Without a
# display it runs under Xvfb and saves screenshots of the main window, the warning pop-up,
# the box settings dialog, the signal history window (drawing the checks of the run, which
# Kestrin writes to build/demo/Kestrin history.csv) and, every 10 seconds, the notification
# area with Kestrin's icon (a small panel at the bottom of the screen; also four times as
# large) into build/demo/screenshots. DEMO_SECONDS=n ends it after n seconds (default
# without a display: 150).
set -euo pipefail
cd "$(dirname "$0")/.."
box="${1:-}"

if [ -z "${KESTRIN_DEMO_INNER:-}" ]; then
  scripts/install-deps.sh
  export KESTRIN_DEMO_INNER=1
  if [ -z "${DISPLAY:-}" ]; then
    export KESTRIN_DEMO_HEADLESS=1
    exec xvfb-run -a -s "-screen 0 ${DEMO_SCREEN:-1280x1024}x24" bash "$0" "$@"
  fi
fi
headless="${KESTRIN_DEMO_HEADLESS:-}"
seconds="${DEMO_SECONDS:-}"
[ -n "$headless" ] && seconds="${seconds:-150}"

say() { printf '\n== %s\n' "$1"; }

say "Building kestrin.exe"
cmake --preset windows >/dev/null
cmake --build --preset windows --target kestrin kestrin-demo-helper
if [ -z "$box" ]; then
  say "Building the box simulator"
  cmake --preset native >/dev/null
  cmake --build --preset native --target box-simulator
fi

demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p "$demo/screenshots"
cp build/windows/kestrin.exe build/windows/tools/demo_helper/kestrin-demo-helper.exe "$demo/"
helper() { wine "$demo/kestrin-demo-helper.exe" "$@"; }

simulator=""
trayer_pid=""
cleanup() {
  trap - EXIT INT TERM
  wineserver -k 2>/dev/null || true
  if [ -n "$simulator" ]; then kill "$simulator" 2>/dev/null || true; fi
  if [ -n "$trayer_pid" ]; then kill "$trayer_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  echo "Kestrin and everything the demonstration started have stopped."
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "$box" ]; then
  say "Starting the box simulator"
  # A password made for this run: it goes to the simulator and into Wine's Credential
  # Manager, never into a file.
  password="demo-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
  for attempt in 1 2 3 4 5; do
    address="127.77.$((RANDOM % 250 + 1)).1"
    build/native/tools/box_simulator/box-simulator --address "$address" --model sercomm-g4se \
      --port "${DEMO_PORT:-80}" --password "$password" &
    simulator=$!
    sleep 0.5
    if kill -0 "$simulator" 2>/dev/null; then break; fi
    simulator=""
  done
  [ -n "$simulator" ] || { echo "The box simulator could not start."; exit 1; }
  # Checks every 10 seconds; the phone and the tablet of the scenario are watched and named.
  cat > "$demo/Kestrin settings.txt" <<EOF
router=$address
weaker_than=-70
every=10
warn_gone=yes
sound=yes
popup=yes
notification=yes
watch=02:00:00:00:a0:02
watch=02:00:00:00:a0:03
name=02:00:00:00:a0:02|Mia's phone
name=02:00:00:00:a0:03|Kitchen tablet
EOF
else
  printf 'router=%s\n' "$box" > "$demo/Kestrin settings.txt"
fi

say "Starting Kestrin under Wine"
if [ -n "$headless" ] && command -v trayer >/dev/null; then
  # A notification area of the X kind for Wine to put the icon in, so that it is drawn
  # afresh at each change (Wine's own stand-alone one draws a new icon over the old).
  trayer --edge bottom --align left --widthtype pixel --width 120 --heighttype pixel \
    --height 40 --transparent false --tint 0x202020 --iconspacing 4 >/dev/null 2>&1 &
  trayer_pid=$!
  sleep 1
fi
source scripts/wine-env.sh "$demo"
[ -z "$headless" ] && export WINE_MANAGED=Y  # your window manager frames the windows
wine_session_start
# DEMO_DPI=144 shows the windows at 150 % (on a screen made large enough for them with
# DEMO_SCREEN=1920x1200); the screenshots' names then end in "-144dpi".
suffix=""
if [ -n "${DEMO_DPI:-}" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$DEMO_DPI" /f \
    >/dev/null 2>&1
  suffix="-${DEMO_DPI}dpi"
fi
if [ -z "$box" ]; then
  printf '%s\n' "$password" | helper store-password
fi
wine "$demo/kestrin.exe" &
kestrin=$!
helper wait-visible "T-Mobile Kestrin 1.1" 60 || true

# Saves the X window with this title as a PNG. Without a compositor X keeps no picture of
# what another window covers, so the window must be on top.
shot() {
  local id
  id=$(xwininfo -name "$1" 2>/dev/null | awk '/Window id:/ {print $4}')
  if [ -n "$id" ] && import -window "$id" "$demo/screenshots/$2" 2>/dev/null; then
    echo "Saved $demo/screenshots/$2"
  else
    echo "No screenshot of \"$1\"."
  fi
}

# The notification-area icon as it is now, and four times as large to look at.
tray_window="Wine System Tray"
[ -n "$trayer_pid" ] && tray_window="panel"
tray_shot() {
  local file="tray-icon-$(printf '%03d' $((SECONDS - started)))s.png"
  shot "$tray_window" "$file" >/dev/null &&
    convert "$demo/screenshots/$file" -scale 400% "$demo/screenshots/${file%.png}-x4.png" 2>/dev/null || true
}

started=$SECONDS
if [ -n "$headless" ] && [ -z "$box" ]; then
  sleep 3
  tray_shot
  say "Watching the simulated box for $seconds seconds; screenshots go to $demo/screenshots"
  sleep 25
  if helper wait-visible "T-Mobile Kestrin warning" 90; then
    sleep 1
    shot "T-Mobile Kestrin warning" warning-pop-up${suffix}.png
    helper close "T-Mobile Kestrin warning"  # as its OK does: the main window is uncovered
    sleep 2
  fi
  # X gives no picture of the part of a window that another covers: the main window is shot
  # at a moment no new warning has come up over it (one may come at any check).
  for _ in 1 2 3 4 5; do
    helper close "T-Mobile Kestrin warning" || true
    sleep 1
    helper redraw "T-Mobile Kestrin 1.1" || true
    sleep 1
    xwininfo -name "T-Mobile Kestrin warning" 2>/dev/null | grep -q IsViewable || break
  done
  shot "T-Mobile Kestrin 1.1" main-window${suffix}.png
  helper open-box-settings
  if helper wait-visible "T-Mobile Kestrin box settings" 30; then
    sleep 2
    helper close "T-Mobile Kestrin warning" || true  # a new warning may have come up over it
    sleep 1
    shot "T-Mobile Kestrin box settings" box-settings${suffix}.png
    helper close "T-Mobile Kestrin box settings" || true
  fi
  # The checks so far, each a line of "Kestrin history.csv", drawn by the history window.
  sleep 1
  helper open-history
  if helper wait-visible "T-Mobile Kestrin signal history" 30; then
    sleep 2
    helper close "T-Mobile Kestrin warning" || true
    sleep 1
    shot "T-Mobile Kestrin signal history" history${suffix}.png
  fi
else
  say "Kestrin is running. Press Ctrl+C here (or choose Exit in Kestrin) to stop."
fi

# Until Kestrin ends, Ctrl+C, or the time is up; the icon every 10 seconds meanwhile.
last_tray=$SECONDS
while kill -0 "$kestrin" 2>/dev/null; do
  if [ -n "$seconds" ] && [ $((SECONDS - started)) -ge "$seconds" ]; then break; fi
  if [ -n "$headless" ] && [ -z "$box" ] && [ $((SECONDS - last_tray)) -ge 10 ]; then
    tray_shot
    last_tray=$SECONDS
  fi
  sleep 1
done
