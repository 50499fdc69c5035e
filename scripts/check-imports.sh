#!/usr/bin/env bash
# Checks the Windows programs of a build:
# - none imports a MinGW runtime DLL: such an exe would not start on a bare Windows, and
#   Wine with its debug output off hides that;
# - kestrin.exe imports only the DLLs below. All but COMCTL32 are known DLLs, which Windows
#   takes from System32 whatever lies beside the exe; COMCTL32 comes side by side through the
#   manifest. Any other DLL (winmm, version, ...) must be loaded from System32 at run time, or
#   a DLL of that name put beside kestrin.exe would run inside it. ole32 is loaded so when
#   first needed: a program idling in the notification area does not load COM;
# - kestrin.exe keeps ASLR (DYNAMIC_BASE, HIGH_ENTROPY_VA) and DEP (NX_COMPAT).
set -euo pipefail
build="${1:-build/windows}"
allowed="ADVAPI32 COMCTL32 GDI32 KERNEL32 msvcrt SHELL32 USER32 WS2_32"
status=0
for exe in "$build"/kestrin.exe "$build"/tests/*.exe "$build"/tools/*.exe; do
  [ -f "$exe" ] || continue
  bad=$(x86_64-w64-mingw32-objdump -p "$exe" | grep 'DLL Name' |
        grep -i -E 'libwinpthread|libgcc|libstdc\+\+|libssp|libgomp' || true)
  if [ -n "$bad" ]; then
    echo "$exe imports MinGW runtime DLLs:"; echo "$bad"; status=1
  fi
done

exe="$build/kestrin.exe"
if [ -f "$exe" ]; then
  headers=$(x86_64-w64-mingw32-objdump -p "$exe")
  while read -r dll; do
    name=${dll%.[dD][lL][lL]}
    if ! grep -q -i -w -x -F "$name" <<<"${allowed// /$'\n'}"; then
      echo "$exe imports $dll, which is not on the list of allowed imports ($allowed)"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  for flag in DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA; do
    # objdump lists the DllCharacteristics flags one a line below the value.
    if ! sed -n '/^DllCharacteristics/,/^[^[:space:]]/p' <<<"$headers" | grep -q -w "$flag"; then
      echo "$exe lost $flag from its PE header"; status=1
    fi
  done
else
  echo "kestrin.exe was not built"; status=1
fi
[ $status -eq 0 ] && echo "No MinGW runtime DLL imported; kestrin.exe imports only allowed DLLs and keeps DYNAMIC_BASE, NX_COMPAT and HIGH_ENTROPY_VA."
exit $status
