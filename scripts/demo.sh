#!/usr/bin/env bash
# The main job: builds kestrin.exe and runs it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target kestrin
source scripts/wine-env.sh build/windows
run() {
  wine_session_start
  wine build/windows/kestrin.exe "$@"
  echo "kestrin.exe ended with exit code $?"
  wine_session_end
}
if [ -n "${DISPLAY:-}" ]; then run "$@"; else
  export -f run wine_session_start wine_session_end
  xvfb-run -a -s "-screen 0 1920x1440x24" bash -c 'run "$@"' _ "$@"
fi
