#!/usr/bin/env bash
# The long soak: builds check_soak under AddressSanitizer (with leak detection) and runs it
# against the box simulator; prints the checks made, the faults served and the memory in
# use after the warm-up and at the end. Arguments go to check_soak.
#
#   scripts/soak.sh [--checks N] [--stall-every N] [--seed S]     (default: 5000 checks)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset asan >/dev/null
cmake --build --preset asan --target check_soak
[ $# -eq 0 ] && set -- --checks 5000
ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" \
GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1 \
  build/asan/tests/check_soak "$@"
