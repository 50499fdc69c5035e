# Writes a C++ source holding every JSON file below SAMPLES_DIR as bytes, so the simulator
# needs no path at run time (it runs as a Windows program under Wine too).
# Usage: cmake -DSAMPLES_DIR=<dir> -DOUTPUT=<file.cpp> -P embed_samples.cmake
file(GLOB_RECURSE samples RELATIVE "${SAMPLES_DIR}" "${SAMPLES_DIR}/*.json")
list(SORT samples)
set(arrays "")
set(entries "")
set(index 0)
foreach(sample ${samples})
  file(READ "${SAMPLES_DIR}/${sample}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "const char kSample${index}[] = {${bytes} 0};\n")
  string(APPEND entries "    {\"${sample}\", {kSample${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by embed_samples.cmake from tests/box-samples; do not edit.
#include \"box_samples.h\"

#include <utility>

namespace kestrin {
namespace {

${arrays}
const std::pair<std::string_view, std::string_view> kSamples[] = {
${entries}};

}  // namespace

std::optional<std::string_view> box_sample(std::string_view path) {
  for (const auto& [name, bytes] : kSamples) {
    if (name == path) return bytes;
  }
  return std::nullopt;
}

}  // namespace kestrin
")
# Rewritten only when something changed, so nothing is rebuilt for nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
