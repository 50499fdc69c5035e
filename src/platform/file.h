#pragma once
// Whole files: reading one, and replacing one so that a crash, a power cut or a full disk
// never leaves it empty or half written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_path.h"

namespace kestrin {

// The file's bytes, or nothing when it cannot be opened or read or is longer than
// `max_bytes`.
std::optional<std::string> read_file(const FilePath& path, std::size_t max_bytes);

// The last `max_bytes` of the file (all of it when it is shorter) and the file's whole size,
// or the system's error code; `missing` when there is no such file.
struct FileEnd {
  int error = 0;
  bool missing = false;
  std::string bytes;
  std::uint64_t size = 0;
};
FileEnd read_file_end(const FilePath& path, std::uint64_t max_bytes);

// The same end of the file handed to `take` in pieces of at most `block` bytes, in order,
// read into one buffer used again for every piece: a large file read once need not be held
// whole. `bytes` of the result stays empty; a failure after some pieces is still a failure.
struct FilePiece {
  std::string_view bytes;
  std::uint64_t at = 0;         // where they lie in the file
  std::uint64_t file_size = 0;  // the whole file's
};
using TakePiece = std::function<void(const FilePiece&)>;
FileEnd read_file_end_in_blocks(const FilePath& path, std::uint64_t max_bytes, std::size_t block,
                                const TakePiece& take);

// What each system's reading above shares: the pieces of a file of `size` bytes, each filled
// by `read_at` (bytes read at an offset: the count, 0 at the file's end, or minus the
// system's error code).
using ReadAt = std::function<std::int64_t(std::uint64_t at, char* into, std::size_t count)>;
FileEnd read_end_in_pieces(std::uint64_t size, std::uint64_t max_bytes, std::size_t block,
                           const TakePiece& take, const ReadAt& read_at);

// Appends one line at the end of the file, making the file when it is missing: the line in
// one write, then flushed to the disk. A file that does not end with a line feed (a line
// torn by a crash or a full disk) first gets one, in the same write, so the new line always
// starts a line of its own. Gives 0 or the system's error code, and the file's size after.
struct AppendOutcome {
  int error = 0;
  std::uint64_t size = 0;
};
AppendOutcome append_line(const FilePath& path, std::string_view line);

// The operating system's steps of writing one file, one call each, so that a test can make
// any of them fail. Each gives 0 or the system's error code (errno natively, GetLastError()
// on Windows). One object writes one file at a time and closes it when destroyed.
class FileSteps {
 public:
  virtual ~FileSteps() = default;
  virtual int create(const FilePath& path) = 0;   // create or truncate, for writing
  virtual int write(std::string_view bytes) = 0;  // all of them
  virtual int flush() = 0;                        // down to the disk
  virtual int close() = 0;
  // Puts `from` in the place of `to` in one step, replacing it if it exists.
  virtual int replace(const FilePath& from, const FilePath& to) = 0;
  virtual int remove(const FilePath& path) = 0;
};

std::unique_ptr<FileSteps> native_file_steps();

// Writes the bytes to a temporary file beside the target, flushes it and moves it over the
// target in one step; the temporary file is removed on failure, so the target is either
// the old file or the new one, always whole. On failure: the system's description of the
// error (os_error_text).
MaybeMessage replace_file(const FilePath& target, std::string_view bytes);
MaybeMessage replace_file(const FilePath& target, std::string_view bytes, FileSteps& steps);

// The temporary file that replace_file writes for a target.
FilePath temporary_path(const FilePath& target);

// The first `count` bytes of the file (fewer when it is shorter, none when it cannot be read).
std::string read_file_start(const FilePath& path, std::size_t count);

// The file's size, or nothing when it cannot be told (no such file, a folder).
std::optional<std::uint64_t> size_of_file(const FilePath& path);

// False only when the system says that there is no such file.
bool file_may_exist(const FilePath& path);

// Copies the file over `to`, replacing what is there. On failure: the system's description
// of the error.
MaybeMessage copy_file_over(const FilePath& from, const FilePath& to);

}  // namespace kestrin
