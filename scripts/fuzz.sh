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
# the folders of seed inputs besides fuzz/seeds/<name>/ and the dictionaries besides
# fuzz/<name>.dict (the words ending in .dict). build/fuzz/answer-seeds holds the box's
# sample answers as received, with heads (made below).
harnesses=(
  "parse_json tests/box-samples"
  "read_answer build/fuzz/answer-seeds"
  "gateway_answers build/fuzz/answer-seeds fuzz/read_answer.dict fuzz/parse_json.dict"
  "settings_file"
  "history_file"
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

# Each sample answer of tests/box-samples as a box sends it: plain with Content-Length, and
# chunked in two chunks. The status is the one in the file's name (login-401.json), else 200.
make_answer_seeds() {
  local out=build/fuzz/answer-seeds sample name status size half
  rm -rf "$out" && mkdir -p "$out"
  for sample in tests/box-samples/*/*.json; do
    name="$(basename "$(dirname "$sample")")-$(basename "$sample" .json)"
    status=200
    [[ "$sample" =~ -([0-9]{3})[-.] ]] && status="${BASH_REMATCH[1]}"
    size=$(stat -c %s "$sample")
    half=$(( size / 2 ))
    { printf 'HTTP/1.1 %s OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n' "$status" "$size"
      cat "$sample"; } >"$out/$name-plain"
    { printf 'HTTP/1.1 %s OK\r\nTransfer-Encoding: chunked\r\n\r\n%x\r\n' "$status" "$half"
      head -c "$half" "$sample"
      printf '\r\n%X;part=2\r\n' $(( size - half ))
      tail -c +$(( half + 1 )) "$sample"
      printf '\r\n0\r\n\r\n'; } >"$out/$name-chunked"
  done
}
make_answer_seeds

summary=()
status=0
for line in "${chosen[@]}"; do
  read -r name extras <<<"$line"
  corpus="build/fuzz/corpus/$name"
  findings="build/fuzz/findings/$name"
  log="build/fuzz/$name.log"
  mkdir -p "$corpus" "$findings"
  seeds=("fuzz/seeds/$name")
  dicts=()
  [ -f "fuzz/$name.dict" ] && dicts+=("fuzz/$name.dict")
  for extra in $extras; do
    if [[ "$extra" == *.dict ]]; then dicts+=("$extra"); else seeds+=("$extra"); fi
  done
  dict=()
  if [ ${#dicts[@]} -gt 0 ]; then
    cat "${dicts[@]}" >"build/fuzz/$name.dict"
    dict=(-dict="build/fuzz/$name.dict")
  fi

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
