#pragma once
// A file's path as the system takes it. On Windows a path of UTF-16 text of its own:
// std::filesystem::path made there from narrow text converts through the C++ library's
// locale, which alone weighs about a third of the program. Elsewhere std::filesystem::path.
// The code outside the platform folder uses only what both have: parent_path,
// has_parent_path, `/` and `+=` with UTF-8 text, native and c_str.

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrin {

#ifdef _WIN32

class FilePath {
 public:
  FilePath() = default;
  explicit FilePath(std::wstring native) : native_(std::move(native)) {}
  explicit FilePath(std::string_view utf8);
  explicit FilePath(const char* utf8) : FilePath(std::string_view(utf8)) {}
  // Tests and tools hold their paths as std::filesystem::path.
  FilePath(const std::filesystem::path& path) : native_(path.native()) {}
  operator std::filesystem::path() const { return std::filesystem::path(native_); }

  const std::wstring& native() const { return native_; }
  const wchar_t* c_str() const { return native_.c_str(); }
  bool empty() const { return native_.empty(); }

  // Everything before the last separator ("C:\\", not "C:", for a file in a drive's root).
  FilePath parent_path() const;
  bool has_parent_path() const { return !parent_path().empty(); }

  FilePath& operator+=(std::string_view utf8);
  FilePath& operator/=(std::string_view utf8);
  friend FilePath operator/(FilePath path, std::string_view utf8) { return path /= utf8; }

  friend bool operator==(const FilePath& a, const FilePath& b) { return a.native_ == b.native_; }
  friend bool operator==(const FilePath& a, const std::filesystem::path& b) {
    return a.native_ == b.native();
  }

 private:
  std::wstring native_;
};

#else

using FilePath = std::filesystem::path;

#endif

}  // namespace kestrin
