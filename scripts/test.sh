#!/usr/bin/env bash
# Builds everything and runs every test: the native core tests, a short run of each fuzz
# harness (so that a crash found once cannot come back unseen), the core tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and kestrin.exe with the Windows test
# programs under Wine. Installs what is missing first. CI runs exactly this.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n=== %s (%s)\n' "$1" "$(date +%T)"; }

step "Packages"
scripts/install-deps.sh

step "Native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

step "Fuzzing smoke run (30 s per harness)"
scripts/fuzz.sh 30

step "Sanitizer build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

step "Windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows
scripts/check-imports.sh build/windows

step "Windows tests under Wine"
scripts/wine-tests.sh build/windows

step "Windows on the usual screens (1366x768 at 100 %, 1920x1080 at 125 % and 150 %)"
scripts/wine-screens.sh build/windows

step "All tests passed"
