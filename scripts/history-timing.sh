#!/usr/bin/env bash
# The CPU the history window costs to open on a full 8 MB history, step by step, under Wine:
#   scripts/history-timing.sh [build/windows] [repeats]
# (build the program first: cmake --build build/windows --target history_open_timing)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/windows}"
repeats="${2:-10}"
source "$here/wine-env.sh" "$build"

xvfb-run -a -s "-screen 0 1920x1440x24" bash -c '
  set -u
  source "'"$here"'/wine-env.sh" "'"$build"'"
  wine_session_start
  wine "'"$build"'/tests/history_open_timing.exe" "'"$repeats"'" > "'"$build"'/history-timing.txt" 2>&1
  rc=$?
  wine_session_end
  cat "'"$build"'/history-timing.txt"
  exit $rc'
