#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file.h"

namespace kestrin {
namespace {

// A file handle that closes itself.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) {
      // Keeps the error of the call that failed for the caller to read.
      const DWORD error = GetLastError();
      CloseHandle(handle_);
      SetLastError(error);
    }
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

int error_or(DWORD fallback) {
  const DWORD error = GetLastError();
  return static_cast<int>(error != ERROR_SUCCESS ? error : fallback);
}

class WinFileSteps final : public FileSteps {
 public:
  int create(const std::filesystem::path& path) override {
    file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, /*dwShareMode=*/0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    return file_.valid() ? 0 : error_or(ERROR_CANNOT_MAKE);
  }

  int write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      DWORD written = 0;
      if (!WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr)) return error_or(ERROR_WRITE_FAULT);
      if (written == 0) return ERROR_DISK_FULL;
      bytes.remove_prefix(written);
    }
    return 0;
  }

  int flush() override { return FlushFileBuffers(file_.get()) ? 0 : error_or(ERROR_WRITE_FAULT); }

  int close() override { return CloseHandle(file_.release()) ? 0 : error_or(ERROR_WRITE_FAULT); }

  int replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // WRITE_THROUGH: returns only once the move has reached the disk.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : error_or(ERROR_WRITE_FAULT);
  }

  int remove(const std::filesystem::path& path) override {
    return DeleteFileW(path.c_str()) ? 0 : error_or(ERROR_WRITE_FAULT);
  }

 private:
  FileHandle file_;
};

}  // namespace

std::unique_ptr<FileSteps> native_file_steps() { return std::make_unique<WinFileSteps>(); }

AppendOutcome append_line(const std::filesystem::path& path, std::string_view line) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end of the file.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return {error_or(ERROR_CANNOT_MAKE)};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return {error_or(ERROR_READ_FAULT)};
  std::string bytes;
  char last = '\n';
  if (size.QuadPart > 0) {
    OVERLAPPED at{};
    const std::uint64_t offset = static_cast<std::uint64_t>(size.QuadPart) - 1;
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file.get(), &last, 1, &got, &at) || got != 1) return {error_or(ERROR_READ_FAULT)};
  }
  if (last != '\n') bytes += '\n';
  bytes += line;
  // One write: a short one (a full disk) leaves a torn line, which the next append ends.
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    return {error_or(ERROR_WRITE_FAULT)};
  }
  if (written != bytes.size()) return {ERROR_DISK_FULL};
  if (!FlushFileBuffers(file.get())) return {error_or(ERROR_WRITE_FAULT)};
  return {0, static_cast<std::uint64_t>(size.QuadPart) + bytes.size()};
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return bytes;
    if (got > max_bytes - bytes.size()) return std::nullopt;
    bytes.append(buffer, got);
  }
}

FileEnd read_file_end(const std::filesystem::path& path, std::uint64_t max_bytes) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    return FileEnd{error_or(ERROR_OPEN_FAILED),
                   error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND,
                   {},
                   0};
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return FileEnd{error_or(ERROR_READ_FAULT), false, {}, 0};
  FileEnd end;
  end.size = static_cast<std::uint64_t>(size.QuadPart);
  const std::uint64_t at = end.size > max_bytes ? end.size - max_bytes : 0;
  end.bytes.resize(static_cast<std::size_t>(end.size - at));
  std::size_t got_all = 0;
  while (got_all < end.bytes.size()) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at + got_all);
    where.OffsetHigh = static_cast<DWORD>((at + got_all) >> 32);
    const DWORD ask =
        static_cast<DWORD>(std::min<std::size_t>(end.bytes.size() - got_all, 1u << 24));
    DWORD got = 0;
    if (!ReadFile(file.get(), end.bytes.data() + got_all, ask, &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return FileEnd{error_or(ERROR_READ_FAULT), false, {}, 0};
    }
    if (got == 0) break;  // made shorter meanwhile
    got_all += got;
  }
  end.bytes.resize(got_all);
  return end;
}

}  // namespace kestrin
