#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer harness for a while, then prints the
# executions and time of each. A crash, a sanitizer report or a failed check stops that
# harness; the input that did it lands in build/fuzz/findings/<harness>/ and the script
# ends with status 1 after running the rest.
#
#   scripts/fuzz.sh [seconds per harness] [harness...]     (default: 30 s, every harness)
#
# The corpus each harness grows is kept in build/fuzz/corpus/<harness>/ between runs.
set -euo pipefail
cd "$(dirname "$0")/.."

# One line per harness: its name (target fuzz_<name>, source fuzz/<name>_fuzzer.cpp), then
# the folders of seed inputs besides fuzz/seeds/<name>/. Its dictionary is fuzz/<name>.dict.
harnesses=(
  "parse_json tests/box-samples"
)

seconds="${1:-30}"
shift $(( $# > 0 ? 1 : 0 ))
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [seconds per harness] [harness...]" >&2; exit 2; }

chosen=()
for line in "${harnesses[@]}"; do
  name="${line%% *}"
  if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$name"; then chosen+=("$line"); fi
done
for wanted in "$@"; do
  printf '%s\n' "${harnesses[@]}" | grep -q "^$wanted\( \|$\)" || { echo "no harness called $wanted" >&2; exit 2; }
done

targets=()
for line in "${chosen[@]}"; do targets+=("fuzz_${line%% *}"); done
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

summary=()
status=0
for line in "${chosen[@]}"; do
  read -r name seed_dirs <<<"$line"
  corpus="build/fuzz/corpus/$name"
  findings="build/fuzz/findings/$name"
  log="build/fuzz/$name.log"
  mkdir -p "$corpus" "$findings"
  seeds=("fuzz/seeds/$name")
  for dir in $seed_dirs; do seeds+=("$dir"); done
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")

  echo "=== $name: $seconds s"
  # New inputs go to the first folder; the seed folders are only read.
  rc=0
  "build/fuzz/fuzz/fuzz_$name" "$corpus" "${seeds[@]}" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1 || rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  took=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || true)
  if [ "$rc" -ne 0 ]; then
    status=1
    grep -E 'ERROR|SUMMARY|^[a-z].*: ' "$log" | head -20 || true
    summary+=("$(printf '%-16s FAILED (exit %d), %s executions; see %s and %s' "$name" "$rc" "${runs:-?}" "$log" "$findings")")
  else
    summary+=("$(printf '%-16s %12s executions in %5s s, corpus %s inputs' "$name" "${runs:-?}" "${took:-?}" "$(ls "$corpus" | wc -l)")")
  fi
done

echo
echo "=== Fuzzing summary"
printf '%s\n' "${summary[@]}"
exit $status
