#include "platform/file.h"

#include "platform/os_error.h"

namespace kestrin {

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
