/*
 * Does the POSIX half of the file work with raw descriptors, each held by an owner that closes it
 * on the way out. PosixFileSteps keeps one descriptor between calls, so create must succeed before
 * write, flush and close, and replace_file then renames the closed file over its target. The
 * reading functions open the file for themselves and share no state. Failures leave as errno
 * values or as an empty result, and a read or write loop cut short by a signal goes round again.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/file.h"
#include "platform/os_error.h"

namespace kestrin {
namespace {

// A file descriptor that closes itself.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  // A copy would close the same number twice, and the second close could hit another file that had
  // been given the number since.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership: the caller must close the number, and the destructor then finds -1 and
  // does nothing.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Must run right after the failed call, before another call can change errno. The fallback keeps a
// failure from being told as 0, which means success here.
int error_or(int fallback) { return errno != 0 ? errno : fallback; }

class PosixFileSteps final : public FileSteps {
 public:
  int create(const std::filesystem::path& path) override {
    // The new file is opened before reset closes one still held, and a failed open leaves file_ at
    // -1.
    file_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    return file_.valid() ? 0 : error_or(EIO);
  }

  int write(std::string_view bytes) override {
    // The system may take fewer bytes than offered, so the rest is offered again: of 10 bytes with
    // 6 taken, the next round writes the last 4. Empty input succeeds without a call.
    while (!bytes.empty()) {
      const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return error_or(EIO);
      // No progress without an error would loop forever, so it counts as a full disk.
      if (written == 0) return ENOSPC;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
  }

  int flush() override { return ::fsync(file_.get()) == 0 ? 0 : error_or(EIO); }

  int close() override {
    // The descriptor is released even when close reports an error: retrying is unsafe.
    return ::close(file_.release()) == 0 ? 0 : error_or(EIO);
  }

  int replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (std::rename(from.c_str(), to.c_str()) != 0) return error_or(EIO);
    // The rename itself reaches the disk only with its folder; a failure here leaves the new
    // file in place all the same, so it is not reported.
    std::filesystem::path folder = to.parent_path();
    // A bare name such as "a.txt" has an empty parent path, which open would refuse; its folder is
    // the current one.
    if (folder.empty()) folder = ".";
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) ::fsync(directory.get());
    return 0;
  }

  int remove(const std::filesystem::path& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : error_or(EIO);
  }

 private:
  Descriptor file_;
};

}  // namespace

std::unique_ptr<FileSteps> native_file_steps() { return std::make_unique<PosixFileSteps>(); }

AppendOutcome append_line(const std::filesystem::path& path, std::string_view line) {
  Descriptor file(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!file.valid()) return {error_or(EIO)};
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return {error_or(EIO)};
  std::string bytes;
  // Starting from a line feed means an empty or new file gets no blank first line, as the read
  // below is skipped for it.
  char last = '\n';
  if (info.st_size > 0 && ::pread(file.get(), &last, 1, info.st_size - 1) != 1)
    return {error_or(EIO)};
  if (last != '\n') bytes += '\n';
  bytes += line;
  // One write: a short one (a full disk) leaves a torn line, which the next append ends.
  const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
  if (written < 0) return {error_or(EIO)};
  if (static_cast<std::size_t>(written) != bytes.size()) return {ENOSPC};
  if (::fsync(file.get()) != 0) return {error_or(EIO)};
  // The size before plus what was written: 10 bytes ending in a torn line and a new line of 3
  // bytes give 10 + 1 + 3 = 14.
  return {0, static_cast<std::uint64_t>(info.st_size) + bytes.size()};
}

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    // bytes never grows past max_bytes, so the subtraction cannot wrap. With a limit of 20000, a
    // first read of 16384 leaves room for 3616, and a longer second read gives nothing rather than
    // a cut file.
    if (static_cast<std::size_t>(got) > max_bytes - bytes.size()) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// The size is taken once, and read_end_in_pieces works out the offsets from it. For 100 bytes, a
// limit of 30 and blocks of 16, take gets 16 bytes at 70 and then 14 at 86.
FileEnd read_file_end_in_blocks(const FilePath& path, std::uint64_t max_bytes, std::size_t block,
                                const TakePiece& take) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return FileEnd{error_or(EIO), errno == ENOENT || errno == ENOTDIR, {}, 0};
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return FileEnd{error_or(EIO), false, {}, 0};
  return read_end_in_pieces(static_cast<std::uint64_t>(info.st_size), max_bytes, block, take,
                            [&](std::uint64_t at, char* into, std::size_t count) -> std::int64_t {
                              for (;;) {
                                const ssize_t got =
                                    ::pread(file.get(), into, count, static_cast<off_t>(at));
                                if (got < 0 && errno == EINTR) continue;
                                return got < 0 ? -error_or(EIO) : got;
                              }
                            });
}

std::string read_file_start(const FilePath& path, std::size_t count) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string bytes(count, '\0');
  std::size_t got = 0;
  // A file that did not open skips the loop and gives an empty string. An error midway ends it
  // like the file's end, keeping what was read: 3 bytes of a wanted 8 come back as 3.
  while (file.valid() && got < count) {
    const ssize_t chunk = ::read(file.get(), bytes.data() + got, count - got);
    if (chunk < 0 && errno == EINTR) continue;
    if (chunk <= 0) break;
    got += static_cast<std::size_t>(chunk);
  }
  bytes.resize(got);
  return bytes;
}

std::optional<std::uint64_t> size_of_file(const FilePath& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return size;
}

bool file_may_exist(const FilePath& path) {
  std::error_code error;
  // A missing file leaves error clear and gives false; a failed look-up, such as a folder that may
  // not be searched, sets it and gives true.
  return std::filesystem::exists(path, error) || error;
}

MaybeMessage copy_file_over(const FilePath& from, const FilePath& to) {
  std::error_code error;
  // copy_file without options refuses an existing target, so the older one has to go first. The
  // result of the removal is not looked at, since copy_file sets error afresh.
  std::filesystem::remove(to, error);
  std::filesystem::copy_file(from, to, error);
  if (!error) return std::nullopt;
  // The standard library reports some failures as errno values of its own.
  if (error.category() == std::generic_category()) return error.message();
  return os_error_text(error.value());
}

}  // namespace kestrin
