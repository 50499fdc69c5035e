#!/usr/bin/env bash
# Runs the Windows test programs of a build folder under Wine, inside one Xvfb display with
# one Wine session in a fresh prefix.
# Usage: scripts/wine-tests.sh [build folder] [more ctest arguments, e.g. -R Program]
# A full run (no ctest arguments), or one naming history_benchmark, also runs the Windows
# build of the history benchmark in the same session and prints its figures.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/windows}"
shift || true
source "$here/wine-env.sh" "$build"

# 1920x1440 holds every window at 144 DPI.
xvfb-run -a -s "-screen 0 1920x1440x24" bash -c '
  set -u
  source "'"$here"'/wine-env.sh" "'"$build"'"
  wine_session_start
  ctest --test-dir "'"$build"'" --output-on-failure --timeout 180 -j 2 "$@"
  rc=$?
  bench="'"$build"'/bench/history_benchmark.exe"
  case " $* " in
    "  "|*history_benchmark*) [ -f "$bench" ] && wine "$bench" </dev/null ;;
  esac
  wine_session_end
  exit $rc' _ "$@"
