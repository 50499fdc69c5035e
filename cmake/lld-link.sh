#!/usr/bin/env bash
# The link step of the Windows programs (a CMake linker launcher): MinGW's g++ is built to
# call GNU ld only, so this asks the driver for its linker command line and hands it to
# LLD, which folds identical functions (--icf=all) and drops unused sections, where GNU ld
# keeps every copy. kestrin.exe comes out about a fifth smaller.
#   lld-link.sh <the g++ link command ...>
set -euo pipefail
lld="${KESTRIN_LLD:-ld.lld}"
line=$("$@" -### 2>&1 | grep -E '^ *"?[^ ]*collect2(\.exe)?"? ' | tail -n 1) || true
if [ -z "$line" ]; then
  echo "lld-link.sh: the compiler gave no linker command; linking with its own linker" >&2
  exec "$@"
fi
# The driver quotes each argument in double quotes; the plugin options are GCC's LTO, which
# LLD does not take.
eval "args=($line)"
linker_args=()
skip=0
for arg in "${args[@]:1}"; do
  if [ $skip -eq 1 ]; then skip=0; continue; fi
  case "$arg" in
    -plugin) skip=1 ;;
    -plugin-opt=*) ;;
    *) linker_args+=("$arg") ;;
  esac
done
# The stack as GNU ld reserves it (LLD's default is half), so no thread gets a smaller one.
exec "$lld" "${linker_args[@]}" --icf=all --stack 2097152
