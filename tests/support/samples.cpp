#include "support/samples.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrin::test {

std::string read_sample(std::string_view relative_path) {
  std::string path = std::string(KESTRIN_SAMPLES_DIR) + "/" + std::string(relative_path);
#ifdef _WIN32
  // Under Wine the build's Unix paths are reached through drive Z:.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
#endif
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("missing sample " + path);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace kestrin::test
