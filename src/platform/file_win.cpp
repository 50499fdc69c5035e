/*
 * Does the Windows half of the file work through wide-character system calls, and builds the
 * UTF-16 paths they take. WinFileSteps holds one handle from create to close, and replace_file
 * drives it in the order create, write, flush, close, replace. The reading and appending functions
 * open a handle of their own and let it close on return. Error codes come from GetLastError(), so
 * they are read straight after the failing call, and closing a handle leaves that value as it was.
 */
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/wide_win.h"

namespace kestrin {
namespace {

// A file handle that closes itself.
class FileHandle {
 public:
  // Empty is INVALID_HANDLE_VALUE, not null, because that is what CreateFileW returns on failure.
  // UniqueHandle in handle_win.h takes null as empty and would hold a failed open as if it were a
  // handle.
  FileHandle() = default;
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // After this the caller must close the handle; the destructor no longer does.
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

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A failure must not come out as 0, which callers read as success, so the fallback stands in when
// the system left no code.
int error_or(DWORD fallback) {
  const DWORD error = GetLastError();
  return static_cast<int>(error != ERROR_SUCCESS ? error : fallback);
}

class WinFileSteps final : public FileSteps {
 public:
  int create(const FilePath& path) override {
    // Share mode 0 keeps others from opening the file while it is written. It also means that the
    // file can be moved or deleted only after close, the order replace_file keeps.
    file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, /*dwShareMode=*/0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    return file_.valid() ? 0 : error_or(ERROR_CANNOT_MAKE);
  }

  int write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // WriteFile takes a 32-bit count, so at most 1 MiB is offered at a time: 2.5 MiB goes out as
      // 1, 1 and 0.5. The cast therefore loses nothing.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      DWORD written = 0;
      if (!WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr))
        return error_or(ERROR_WRITE_FAULT);
      // A write that reports success but takes no bytes would repeat forever, so it ends as a full
      // disk.
      if (written == 0) return ERROR_DISK_FULL;
      bytes.remove_prefix(written);
    }
    return 0;
  }

  int flush() override { return FlushFileBuffers(file_.get()) ? 0 : error_or(ERROR_WRITE_FAULT); }

  // Releasing first leaves file_ empty whatever CloseHandle answers, so the destructor cannot
  // close the same handle again.
  int close() override { return CloseHandle(file_.release()) ? 0 : error_or(ERROR_WRITE_FAULT); }

  int replace(const FilePath& from, const FilePath& to) override {
    // WRITE_THROUGH: returns only once the move has reached the disk.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : error_or(ERROR_WRITE_FAULT);
  }

  int remove(const FilePath& path) override {
    return DeleteFileW(path.c_str()) ? 0 : error_or(ERROR_WRITE_FAULT);
  }

 private:
  FileHandle file_;
};

}  // namespace

FilePath::FilePath(std::string_view utf8) : native_(to_wide(utf8)) {}

// Cuts after the last separator, then drops the separators before the name: "C:\a\b.txt" gives cut
// 5 and end 4, so "C:\a". A bare name gives an empty path. The parent of "C:\" is "C:\" itself, so
// a walk upwards cannot wait for has_parent_path to turn false.
FilePath FilePath::parent_path() const {
  std::size_t cut = native_.size();
  while (cut > 0 && !is_separator(native_[cut - 1])) --cut;
  // No separator at all: "C:name" gives "C:", while "C:" alone is too short to hold a name and has
  // no parent.
  if (cut == 0) {
    // "C:name" lies in the drive's current folder.
    return FilePath(native_.size() > 2 && native_[1] == L':' ? native_.substr(0, 2)
                                                             : std::wstring());
  }
  // Runs of separators count as one: for "a\\b" cut is 3 and end goes from 2 to 1, giving "a".
  std::size_t end = cut - 1;
  while (end > 0 && is_separator(native_[end - 1])) --end;
  // The root keeps its separator: "\\", "C:\".
  if (end == 0 || (end == 2 && native_[1] == L':')) return FilePath(native_.substr(0, cut));
  return FilePath(native_.substr(0, end));
}

// Joins the text directly with no separator, which is how temporary_path adds its ending to the
// name.
FilePath& FilePath::operator+=(std::string_view utf8) {
  native_ += to_wide(utf8);
  return *this;
}

FilePath& FilePath::operator/=(std::string_view utf8) {
  // A separator goes in only between two non-empty parts that lack one: "C:\a" and "b" give
  // "C:\a\b", "C:\" and "b" give "C:\b". The right side is appended even when it starts with a
  // separator; it never replaces the left.
  if (!native_.empty() && !is_separator(native_.back()) && !utf8.empty()) native_ += L'\\';
  native_ += to_wide(utf8);
  return *this;
}

std::unique_ptr<FileSteps> native_file_steps() { return std::make_unique<WinFileSteps>(); }

AppendOutcome append_line(const FilePath& path, std::string_view line) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end of the file.
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return {error_or(ERROR_CANNOT_MAKE)};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return {error_or(ERROR_READ_FAULT)};
  std::string bytes;
  char last = '\n';
  // An empty file has no last byte, and size - 1 would wrap; last then stays a line feed and
  // nothing is put before the line.
  if (size.QuadPart > 0) {
    // On a handle opened without FILE_FLAG_OVERLAPPED this only names the offset, and the read
    // still waits. The offset is split in two halves: the last byte of a 5 GiB file is at
    // 0x13FFFFFFF, so OffsetHigh is 1 and Offset 0x3FFFFFFF.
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

std::optional<std::string> read_file(const FilePath& path, std::size_t max_bytes) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return bytes;
    // Since bytes never exceeds max_bytes, the difference cannot wrap. A file of exactly max_bytes
    // is still returned; one byte more gives nothing.
    if (got > max_bytes - bytes.size()) return std::nullopt;
    bytes.append(buffer, got);
  }
}

FileEnd read_file_end_in_blocks(const FilePath& path, std::uint64_t max_bytes, std::size_t block,
                                const TakePiece& take) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) {
    // A missing file and a missing folder on the way to it both count as missing; other failures,
    // such as a refused access, only carry their code.
    const DWORD error = GetLastError();
    return FileEnd{error_or(ERROR_OPEN_FAILED),
                   error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND,
                   {},
                   0};
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return FileEnd{error_or(ERROR_READ_FAULT), false, {}, 0};
  return read_end_in_pieces(
      static_cast<std::uint64_t>(size.QuadPart), max_bytes, block, take,
      [&](std::uint64_t at, char* into, std::size_t count) -> std::int64_t {
        // Each read names its own offset, so it does not depend on where the previous one ended.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (ReadFile(file.get(), into, static_cast<DWORD>(count), &got, &where)) return got;
        // A read at an offset at or past the end fails with this code instead of giving 0 bytes.
        // Turning it into 0 lets read_end_in_pieces stop quietly when the file has become shorter.
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        return -static_cast<std::int64_t>(error_or(ERROR_READ_FAULT));
      });
}

std::string read_file_start(const FilePath& path, std::size_t count) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string bytes(count, '\0');
  std::size_t got = 0;
  // An unopened file skips the loop. An error and the file's end both stop it, and the string is
  // then cut to the bytes that arrived.
  while (file.valid() && got < count) {
    DWORD chunk = 0;
    if (!ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(count - got), &chunk,
                  nullptr) ||
        chunk == 0) {
      break;
    }
    got += chunk;
  }
  bytes.resize(got);
  return bytes;
}

std::optional<std::uint64_t> size_of_file(const FilePath& path) {
  // Asks by name without opening the file. Folders have attributes too, so they are turned away
  // below.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  // Widened before the shift, as a 32-bit value cannot be shifted by 32: high 1 and low 5 give
  // 4294967301.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool file_may_exist(const FilePath& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // Other errors, such as a refused access, do not prove absence, so they count as "may exist".
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

MaybeMessage copy_file_over(const FilePath& from, const FilePath& to) {
  // The older copy goes first, as a read-only one would refuse to be overwritten.
  DeleteFileW(to.c_str());
  // With FALSE the copy may also go over a target that is still there, so the result of the delete
  // is not checked.
  if (CopyFileW(from.c_str(), to.c_str(), /*bFailIfExists=*/FALSE)) return std::nullopt;
  return os_error_text(static_cast<int>(GetLastError()));
}

}  // namespace kestrin
