#!/usr/bin/env bash
# Fails when a Windows program of the build imports a MinGW runtime DLL: such an exe would
# not start on a bare Windows, and Wine with its debug output off hides that.
set -euo pipefail
build="${1:-build/windows}"
status=0
for exe in "$build"/kestrin.exe "$build"/tests/*.exe "$build"/tools/*.exe; do
  [ -f "$exe" ] || continue
  bad=$(x86_64-w64-mingw32-objdump -p "$exe" | grep 'DLL Name' |
        grep -i -E 'libwinpthread|libgcc|libstdc\+\+|libssp|libgomp' || true)
  if [ -n "$bad" ]; then
    echo "$exe imports MinGW runtime DLLs:"; echo "$bad"; status=1
  fi
done
[ -f "$build/kestrin.exe" ] || { echo "kestrin.exe was not built"; status=1; }
[ $status -eq 0 ] && echo "No MinGW runtime DLL imported."
exit $status
