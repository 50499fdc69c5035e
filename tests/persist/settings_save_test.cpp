// A save that fails at any step leaves the previous settings file whole.

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "base/text.h"
#include "persist/settings.h"
#include "platform/file.h"
#include "platform/os_error.h"
#include "temp_folder.h"

namespace kestrin {
namespace {

using test::read_bytes;
using test::TempFolder;

enum class Step { create, write, flush, close, replace };

// The real steps, but one of them fails with the given error; a failed write has written
// half of its bytes, the way a full disk stops it.
class FailingSteps final : public FileSteps {
 public:
  FailingSteps(Step step, int error, bool removing_fails = false)
      : step_(step), error_(error), removing_fails_(removing_fails) {}

  int create(const FilePath& path) override {
    return step_ == Step::create ? error_ : real_->create(path);
  }
  int write(std::string_view bytes) override {
    if (step_ != Step::write) return real_->write(bytes);
    real_->write(bytes.substr(0, bytes.size() / 2));
    return error_;
  }
  int flush() override { return step_ == Step::flush ? error_ : real_->flush(); }
  int close() override {
    const int error = real_->close();
    return step_ == Step::close ? error_ : error;
  }
  int replace(const FilePath& from, const FilePath& to) override {
    return step_ == Step::replace ? error_ : real_->replace(from, to);
  }
  int remove(const FilePath& path) override {
    return removing_fails_ ? error_ : real_->remove(path);
  }

 private:
  std::unique_ptr<FileSteps> real_ = native_file_steps();
  Step step_;
  int error_;
  bool removing_fails_;
};

std::string saving_failed(int error) {
  return fill("Your settings couldn't be saved ({}).", {os_error_text(error)});
}

Settings old_settings() {
  Settings s;
  s.weaker_than = -80;
  s.watch = {"aa:bb:cc:dd:ee:ff"};
  s.names = {{"aa:bb:cc:dd:ee:ff", "Laptop"}};
  return s;
}

Settings new_settings() {
  Settings s;
  s.every = 30;
  s.watch = {"11:22:33:44:55:66", "aa:bb:cc:dd:ee:ff"};
  return s;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST(SettingsSave, AFailureAtAnyStepKeepsTheOldFile) {
  // Any code of the system will do; 28 is a full disk natively.
  const std::pair<Step, int> failures[] = {
      {Step::create, 28}, {Step::write, 28}, {Step::flush, 5}, {Step::close, 28}, {Step::replace, 5},
  };
  for (const auto& [step, error] : failures) {
    SCOPED_TRACE(static_cast<int>(step));
    TempFolder folder;
    const auto path = folder.path() / "Kestrin settings.txt";
    ASSERT_EQ(save_settings(old_settings(), path), std::nullopt);
    const std::string old_bytes = read_bytes(path);

    FailingSteps steps(step, error);
    EXPECT_EQ(save_settings(new_settings(), path, steps), saving_failed(error));
    EXPECT_EQ(read_bytes(path), old_bytes);
    EXPECT_EQ(files_in(folder.path()), std::vector<std::filesystem::path>{"Kestrin settings.txt"});
    EXPECT_EQ(load_settings(path), old_settings());
  }
}

TEST(SettingsSave, ATemporaryFileLeftBehindDoesNotStopTheNextSave) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin settings.txt";
  ASSERT_EQ(save_settings(old_settings(), path), std::nullopt);

  // As after a crash just before the move: the new text lies beside the old file.
  FailingSteps steps(Step::replace, 5, /*removing_fails=*/true);
  EXPECT_EQ(save_settings(new_settings(), path, steps), saving_failed(5));
  EXPECT_EQ(load_settings(path), old_settings());
  EXPECT_TRUE(std::filesystem::exists(temporary_path(path)));

  ASSERT_EQ(save_settings(new_settings(), path), std::nullopt);
  EXPECT_EQ(load_settings(path), new_settings());
  EXPECT_EQ(files_in(folder.path()), std::vector<std::filesystem::path>{"Kestrin settings.txt"});
}

// A folder nobody may create files in. The tests may run with full rights, which ignore
// folder permissions; sysfs refuses new files to everyone (Wine reaches it as Z:\sys).
std::filesystem::path unwritable_folder() {
#ifdef _WIN32
  return "Z:\\sys";
#else
  return "/sys";
#endif
}

#ifdef _WIN32
constexpr int kAccessDenied = 5;  // ERROR_ACCESS_DENIED
#else
constexpr int kAccessDenied = 13;  // EACCES
#endif

TEST(SettingsSave, IntoAFolderThatCannotBeWritten) {
  const auto path = unwritable_folder() / "Kestrin settings.txt";
  const Settings settings = new_settings();
  EXPECT_EQ(save_settings(settings, path), saving_failed(kAccessDenied));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(temporary_path(path)));
}

#ifdef _WIN32
// A virus scanner or an editor holds the file open without sharing its deletion: Windows
// refuses the move, and the old file stays as it was.
TEST(SettingsSave, WhileAnotherProgramHoldsTheFileOpen) {
  TempFolder folder;
  const auto path = folder.path() / "Kestrin settings.txt";
  ASSERT_EQ(save_settings(old_settings(), path), std::nullopt);
  const std::string old_bytes = read_bytes(path);

  const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const MaybeMessage message = save_settings(new_settings(), path);
  CloseHandle(held);

  EXPECT_EQ(message, saving_failed(kAccessDenied));
  EXPECT_EQ(read_bytes(path), old_bytes);
  EXPECT_EQ(files_in(folder.path()), std::vector<std::filesystem::path>{"Kestrin settings.txt"});
}
#endif

}  // namespace
}  // namespace kestrin
