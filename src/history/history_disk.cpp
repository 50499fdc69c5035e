// Reading and appending the history file; the format of its lines is history_file.cpp's.

#include <algorithm>
#include <optional>
#include <utility>

#include "base/text.h"
#include "history/history_file.h"
#include "platform/file.h"
#include "platform/os_error.h"

namespace kestrin {
namespace {

std::string write_failure(const std::string& reason) {
  return fill(
      "Your signal history couldn't be written ({}); Kestrin keeps the new checks until it can.",
      {reason});
}

std::string rotation_failure(const std::string& reason) {
  return fill("Your signal history couldn't be made smaller ({}); Kestrin keeps adding to it.",
              {reason});
}

// What comes before the whole lines of a file's end, taken off its bytes as they come: up to
// the first line break when the end begins inside the file, the byte-order mark when it is the
// file's start; then the header.
class LineStart {
 public:
  explicit LineStart(bool inside_the_file)
      : skipping_(inside_the_file), at_mark_(!inside_the_file) {}

  // The bytes without what comes before the first whole line; nothing while that goes on.
  std::string_view trim(std::string_view bytes) {
    if (at_mark_) {
      at_mark_ = false;
      if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    }
    if (skipping_) {
      const std::size_t line_feed = bytes.find('\n');
      if (line_feed == std::string_view::npos) return {};
      bytes.remove_prefix(line_feed + 1);
      skipping_ = false;
    }
    if (at_header_ && !bytes.empty()) {
      at_header_ = false;
      if (bytes.starts_with(kHistoryHeader)) bytes.remove_prefix(kHistoryHeader.size());
    }
    return bytes;
  }

 private:
  bool skipping_;
  bool at_mark_;
  bool at_header_ = true;
};

// The whole lines of a file's end read whole.
std::string_view whole_lines(const FileEnd& end) {
  return LineStart(end.size > end.bytes.size()).trim(end.bytes);
}

}  // namespace

AppendOutcome HistoryDisk::append(const FilePath& path, std::string_view lines) {
  return append_line(path, lines);
}

FileEnd HistoryDisk::read_end(const FilePath& path, std::uint64_t max_bytes) {
  return read_file_end(path, max_bytes);
}

MaybeMessage HistoryDisk::replace(const FilePath& path, std::string_view bytes) {
  return replace_file(path, bytes);
}

FileEnd HistoryDisk::read_end_in_pieces(const FilePath& path, std::uint64_t max_bytes,
                                        const TakePiece& take) {
  FileEnd end = read_end(path, max_bytes);
  if (end.error == 0 && !end.bytes.empty()) {
    take(FilePiece{end.bytes, end.size - std::min<std::uint64_t>(end.size, end.bytes.size()),
                   end.size});
  }
  end.bytes.clear();
  return end;
}

namespace {

// The program's own disk reads the history in blocks: a full history read whole would be
// 8 MB of fresh memory at every opening of its window.
class BlockReadingDisk : public HistoryDisk {
 public:
  FileEnd read_end_in_pieces(const FilePath& path, std::uint64_t max_bytes,
                             const TakePiece& take) override {
    constexpr std::size_t kBlock = 1024 * 1024;
    return read_file_end_in_blocks(path, max_bytes, kBlock, take);
  }
};

// The entries of the whole lines of a file's end read in pieces.
class PieceLines {
 public:
  void take(const FilePiece& piece) {
    if (!start_) {
      reader_.expect(piece.bytes, piece.file_size - piece.at);
      start_.emplace(/*inside_the_file*/ piece.at > 0);
    }
    reader_.add(start_->trim(piece.bytes));
  }
  std::vector<HistoryEntry> finish() { return reader_.finish(); }

 private:
  HistoryReader reader_;
  std::optional<LineStart> start_;
};

}  // namespace

HistoryDisk& native_history_disk() {
  static BlockReadingDisk disk;
  return disk;
}

Result<std::vector<HistoryEntry>> load_history(const FilePath& path, HistoryDisk& disk) {
  PieceLines lines;
  const FileEnd end = disk.read_end_in_pieces(
      path, kHistoryReadBytes, [&lines](const FilePiece& piece) { lines.take(piece); });
  if (end.missing) return std::vector<HistoryEntry>{};
  if (end.error != 0) {
    return Message{fill("Your signal history couldn't be read ({}).", {os_error_text(end.error)})};
  }
  return lines.finish();
}

std::vector<HistoryEntry> read_history(const FilePath& path) {
  Result<std::vector<HistoryEntry>> entries = load_history(path);
  return entries ? std::move(*entries) : std::vector<HistoryEntry>{};
}

std::string history_text(const std::vector<HistoryEntry>& entries) {
  std::string text(kHistoryHeader);
  for (const HistoryEntry& entry : entries) text += history_line(entry);
  return text;
}

MaybeMessage HistoryWriter::append(const FilePath& path, const HistoryEntry& entry) {
  waiting_.push_back(history_line(entry));
  if (waiting_.size() > kWaitingLines) waiting_.pop_front();
  const std::optional<std::uint64_t> size = size_of_file(path);
  std::string lines = !size || *size == 0 ? std::string(kHistoryHeader) : std::string();
  for (const std::string& line : waiting_) lines += line;

  MaybeMessage told;
  const AppendOutcome outcome = disk_->append(path, lines);
  if (outcome.error != 0) {
    // Once, until a write works again: the next checks would only repeat it.
    if (!std::exchange(failing_, true)) told = write_failure(os_error_text(outcome.error));
    return told;
  }
  waiting_.clear();
  if (std::exchange(failing_, false)) {
    told = "Your signal history is written again, with the checks Kestrin kept meanwhile.";
  }
  if (outcome.size <= limit_) return told;

  // The newest half, read from the end: a file of any size is never replaced by less.
  const FileEnd end = disk_->read_end(path, limit_ / 2 + 1);
  MaybeMessage failed;
  if (end.error != 0) {
    failed = rotation_failure(os_error_text(end.error));
  } else if (MaybeMessage replaced = disk_->replace(
                 path, std::string(kHistoryHeader) + std::string(whole_lines(end)))) {
    failed = rotation_failure(*replaced);
  }
  if (!failed) {
    rotation_failing_ = false;
  } else if (!std::exchange(rotation_failing_, true)) {
    told = failed;
  }
  return told;
}

MaybeMessage append_history(const FilePath& path, const HistoryEntry& entry, std::uint64_t limit) {
  HistoryWriter writer(native_history_disk(), limit);
  return writer.append(path, entry);
}

}  // namespace kestrin
