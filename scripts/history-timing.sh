#!/usr/bin/env bash
# The CPU the history window costs to open on a full 8 MB history, step by step, under Wine:
#   scripts/history-timing.sh [build/windows] [repeats] [read|lfh]
# (build the program first: cmake --build build/windows --target history_open_timing).
# HISTORY_TIMING_EXES names other builds of it (in build/windows/tests) to run in the same
# session, side by side: HISTORY_TIMING_EXES="history_open_timing_old.exe history_open_timing.exe"
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/windows}" && pwd)"
export HISTORY_TIMING_REPEATS="${2:-10}" HISTORY_TIMING_MODE="${3:-}"
export HISTORY_TIMING_EXES="${HISTORY_TIMING_EXES:-history_open_timing.exe}"
source "$here/wine-env.sh" "$build"

xvfb-run -a -s "-screen 0 1920x1440x24" bash -c '
  set -u
  source "'"$here"'/wine-env.sh" "'"$build"'"
  wine_session_start
  rc=0
  for exe in $HISTORY_TIMING_EXES; do
    # Output to a file: Wine services keep a pipe open.
    wine "'"$build"'/tests/$exe" "$HISTORY_TIMING_REPEATS" $HISTORY_TIMING_MODE \
      > "'"$build"'/history-timing.txt" 2>&1 || rc=$?
    echo "== $exe"
    cat "'"$build"'/history-timing.txt"
  done
  wine_session_end
  exit $rc'
