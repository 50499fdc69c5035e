#include "platform/file.h"

#include <algorithm>
#include <utility>

#include "platform/os_error.h"

namespace kestrin {

FileEnd read_file_end(const FilePath& path, std::uint64_t max_bytes) {
  std::string bytes;
  FileEnd end =
      read_file_end_in_blocks(path, max_bytes, 1024 * 1024, [&bytes](const FilePiece& piece) {
        if (bytes.empty()) bytes.reserve(static_cast<std::size_t>(piece.file_size - piece.at));
        bytes += piece.bytes;
      });
  if (end.error == 0) end.bytes = std::move(bytes);
  return end;
}

FileEnd read_end_in_pieces(std::uint64_t size, std::uint64_t max_bytes, std::size_t block,
                           const TakePiece& take, const ReadAt& read_at) {
  FileEnd end;
  end.size = size;
  std::uint64_t at = size > max_bytes ? size - max_bytes : 0;
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(block, size - at)), '\0');
  while (at < size) {
    // A piece is filled whole unless the file ends first; what was added to it since its
    // size was taken is left for the next reading.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    std::size_t got_all = 0;
    while (got_all < want) {
      const std::int64_t got = read_at(at + got_all, buffer.data() + got_all, want - got_all);
      if (got < 0) return FileEnd{static_cast<int>(-got), false, {}, 0};
      if (got == 0) break;  // made shorter meanwhile
      got_all += static_cast<std::size_t>(got);
    }
    if (got_all == 0) break;
    take(FilePiece{std::string_view(buffer.data(), got_all), at, size});
    at += got_all;
    if (got_all < want) break;
  }
  return end;
}

FilePath temporary_path(const FilePath& target) {
  // A fixed name beside the target: the same folder keeps the final move a rename on one
  // volume, and a temporary file left by a crash is simply overwritten by the next save.
  FilePath temporary = target;
  temporary += ".tmp";
  return temporary;
}

MaybeMessage replace_file(const FilePath& target, std::string_view bytes) {
  return replace_file(target, bytes, *native_file_steps());
}

MaybeMessage replace_file(const FilePath& target, std::string_view bytes, FileSteps& steps) {
  const FilePath temporary = temporary_path(target);
  if (const int error = steps.create(temporary)) return os_error_text(error);

  // The failure worth telling is the first one; the clean-up after it may fail as well
  // (the folder may have gone away), and then a stray temporary file is all that is left.
  auto give_up = [&](int error, bool still_open) -> MaybeMessage {
    if (still_open) steps.close();
    steps.remove(temporary);
    return os_error_text(error);
  };
  if (const int error = steps.write(bytes)) return give_up(error, true);
  if (const int error = steps.flush()) return give_up(error, true);
  if (const int error = steps.close()) return give_up(error, false);
  if (const int error = steps.replace(temporary, target)) return give_up(error, false);
  return std::nullopt;
}

}  // namespace kestrin
