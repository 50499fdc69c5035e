// The router password: the real Credential Manager calls, and the dialog that stores it.

#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>

#include <gtest/gtest.h>

#include "box_simulator.h"
#include "persist/password_store.h"
#include "ui/box_settings_window.h"
#include "ui/main_window.h"
#include "ui/password_window.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

// The credential lives in the user's real Credential Manager under one fixed name and outlives the
// process, so it's cleared before and after each test. Without that, a password left by one test
// would change what the next one reads. For the same reason these tests can't run side by side
// under one user.
class PasswordStore : public ::testing::Test {
 protected:
  void SetUp() override { forget_router_password(); }
  void TearDown() override { forget_router_password(); }
};

TEST_F(PasswordStore, StoresTrimmedUtf8AndReadsItBack) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // The em space literal is split after \x83 because a hex escape takes in every hex digit that
  // follows, and the "e" of "em" is one. Trimming works on the ends alone: "  spaced out \t" loses
  // its outer white space but keeps the space between the words.
  const Case cases[] = {
      {"hunter2", "hunter2"},
      {"  spaced out \t", "spaced out"},
      {"\xE2\x80\x83"
       "em space\xC2\xA0",
       "em space"},  // Unicode white space, not only ASCII
      {"p\xC3\xA4sswort \xE2\x9C\x93", "p\xC3\xA4sswort \xE2\x9C\x93"},
      {"quote\" back\\slash", "quote\" back\\slash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(store_router_password(c.typed), std::nullopt);
    EXPECT_EQ(stored_password_bytes(), c.stored);  // the blob is the UTF-8 bytes, no NUL
    EXPECT_EQ(read_router_password(), c.stored);
  }
}

TEST_F(PasswordStore, CredentialIsGenericForAdminKeptOnThisMachine) {
  ASSERT_EQ(store_router_password("secret"), std::nullopt);
  PCREDENTIALW credential = nullptr;
  // The assertion leaves the test when the read fails, before the null pointer is used. CredFree
  // releases the strings along with the struct, so the checks on them have to come first.
  ASSERT_TRUE(CredReadW(L"Kestrin router password", CRED_TYPE_GENERIC, 0, &credential));
  EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_STREQ(credential->UserName, L"admin");
  EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  EXPECT_EQ(credential->Comment, nullptr);
  CredFree(credential);
}

TEST_F(PasswordStore, TheSamePasswordWritesNothing) {
  ASSERT_EQ(store_router_password("secret"), std::nullopt);
  // Mark the stored credential behind the store's back: a rewrite would put "admin" back.
  CREDENTIALW marked{};
  marked.Type = CRED_TYPE_GENERIC;
  marked.TargetName = const_cast<wchar_t*>(L"Kestrin router password");
  // The size counts bytes, here the six letters of "secret" without the closing NUL.
  marked.CredentialBlobSize = 6;
  marked.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>("secret"));
  marked.Persist = CRED_PERSIST_LOCAL_MACHINE;
  marked.UserName = const_cast<wchar_t*>(L"mark");
  ASSERT_TRUE(CredWriteW(&marked, 0));

  // Copies the user name out before CredFree, as the pointer is dead afterwards.
  auto user = [] {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(L"Kestrin router password", CRED_TYPE_GENERIC, 0, &credential))
      return std::wstring(L"none");
    std::wstring text = credential->UserName ? credential->UserName : L"";
    CredFree(credential);
    return text;
  };
  // Trimmed, this equals the stored "secret", so the write is skipped and "mark" survives. "other"
  // differs, so the whole credential is written anew, user name included.
  EXPECT_EQ(store_router_password("  secret "), std::nullopt);
  EXPECT_EQ(user(), L"mark");
  EXPECT_EQ(store_router_password("other"), std::nullopt);
  EXPECT_EQ(user(), L"admin");
}

TEST_F(PasswordStore, NothingStoredReadsEmptyAndBlankRemoves) {
  EXPECT_EQ(read_router_password(), "");
  EXPECT_EQ(store_router_password("   "), std::nullopt);  // removing a missing one succeeds
  ASSERT_EQ(store_router_password("secret"), std::nullopt);
  EXPECT_EQ(store_router_password(" \t"), std::nullopt);
  // Tells a removed credential from one kept with an empty blob, which the empty read below can't
  // do.
  EXPECT_EQ(stored_password_bytes(), std::nullopt);
  EXPECT_EQ(read_router_password(), "");
}

// Goes round store_router_password and writes the bytes directly. 0xFF can't occur in valid UTF-8,
// so the three bytes a, FF, b read back as a, U+FFFD (EF BF BD), b, with the neighbours kept.
TEST_F(PasswordStore, InvalidUtf8InTheStoreReadsWithReplacementCharacters) {
  CREDENTIALW raw{};
  raw.Type = CRED_TYPE_GENERIC;
  raw.TargetName = const_cast<wchar_t*>(L"Kestrin router password");
  raw.CredentialBlobSize = 3;
  raw.CredentialBlob =
      reinterpret_cast<BYTE*>(const_cast<char*>("a\xFF"
                                                "b"));
  raw.Persist = CRED_PERSIST_LOCAL_MACHINE;
  raw.UserName = const_cast<wchar_t*>(L"admin");
  ASSERT_TRUE(CredWriteW(&raw, 0));
  EXPECT_EQ(read_router_password(),
            "a\xEF\xBF\xBD"
            "b");
}

// The base SetUp has to run first: the dialog opens by itself only when the program starts without
// a password. The program is a member, so it's still running when TearDown forgets the password,
// and ends with the fixture.
class PasswordDialog : public PasswordStore {
 protected:
  void SetUp() override {
    PasswordStore::SetUp();
    app = make_app();  // no password: the dialog opens at start-up
    ASSERT_TRUE(app);
    ASSERT_TRUE((*app)->password_window->visible());
  }
  Window& dialog() { return *(*app)->password_window; }
  Window& main() { return *(*app)->main_window; }
  HWND box() { return dialog().control(PasswordControl::password_box); }
  std::unique_ptr<TestApp> app;
};

TEST_F(PasswordDialog, SaveStoresTheTrimmedPasswordAndGoesBackToTheMainWindow) {
  type_text(box(), "  hunter2 ");
  // A known old text, so that the status checked below can only have come from saving.
  main().set_text(MainControl::status_line, "old");
  click(dialog().control(PasswordControl::save));
  EXPECT_EQ(stored_password_bytes(), "hunter2");
  EXPECT_FALSE(dialog().visible());
  EXPECT_EQ(text_of(box()), "");
  EXPECT_EQ(main().text(MainControl::status_line), "Checking your T-Mobile box...");
  EXPECT_TRUE(main().visible());
  // Activation may need messages handled before it shows, so this pumps them until the main window
  // is in front instead of checking once.
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == main().hwnd(); }));
  EXPECT_EQ(focused(), main().control(MainControl::device_list));
}

TEST_F(PasswordDialog, BlankPasswordIsRefusedWithTheFocusKept) {
  // The last entry ends in U+3000, the ideographic space, so blank means Unicode white space here
  // as well.
  for (const char* blank : {"", "   ", "\t \xE3\x80\x80"}) {
    SCOPED_TRACE(blank);
    type_text(box(), blank);
    // With the focus moved away first, finding it in the box afterwards shows that the refusal put
    // it there.
    main().focus(MainControl::check_now);  // anywhere but the box
    click(dialog().control(PasswordControl::save));
    EXPECT_TRUE(dialog().visible());
    EXPECT_EQ(focused(), box());
    EXPECT_EQ(stored_password_bytes(), std::nullopt);
  }
}

TEST_F(PasswordDialog, ShowThePasswordUnmasksAndMasksWithTheCaretInTheBox) {
  type_text(box(), "hunter2");
  HWND show = dialog().control(PasswordControl::show_password);
  // The edit control reports its mask character, or 0 when it shows the text as typed.
  EXPECT_EQ(SendMessageW(box(), EM_GETPASSWORDCHAR, 0, 0), L'*');
  click(show);
  EXPECT_EQ(SendMessageW(box(), EM_GETPASSWORDCHAR, 0, 0), 0);
  EXPECT_EQ(focused(), box());
  click(show);
  EXPECT_EQ(SendMessageW(box(), EM_GETPASSWORDCHAR, 0, 0), L'*');
  EXPECT_EQ(focused(), box());
  EXPECT_EQ(text_of(box()), "hunter2");
}

TEST_F(PasswordDialog, CancelForgetsTheTextButTheCloseBoxKeepsItUntilTheNextOpening) {
  type_text(box(), "typed");
  // By default WM_CLOSE destroys a window. This dialog must only hide, because the same window is
  // opened again below; the IsWindow check holds it to that.
  SendMessageW(dialog().hwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(dialog().visible());
  EXPECT_TRUE(IsWindow(dialog().hwnd()));
  EXPECT_EQ(text_of(box()), "typed");
  // The text left by the close box is cleared by this opening, while Cancel further down clears it
  // at once.
  open_password_dialog(**app);
  EXPECT_EQ(text_of(box()), "");

  type_text(box(), "typed");
  click(dialog().control(PasswordControl::cancel));
  EXPECT_FALSE(dialog().visible());
  EXPECT_EQ(text_of(box()), "");
  EXPECT_EQ(stored_password_bytes(), std::nullopt);
}

// An unchanged password writes nothing to the store, but the dialog must still treat it as saved:
// it closes and a check starts. The password is stored after start-up, so the dialog had already
// opened without one.
TEST_F(PasswordDialog, SavingTheStoredPasswordAgainStillClosesTheDialog) {
  ASSERT_EQ(store_router_password("hunter2"), std::nullopt);
  open_password_dialog(**app);
  type_text(box(), "hunter2");
  click(dialog().control(PasswordControl::save));
  EXPECT_FALSE(dialog().visible());
  EXPECT_EQ(main().text(MainControl::status_line), "Checking your T-Mobile box...");
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

TEST_F(PasswordStore, SignInForTheBoxSettingsUsesTheStoredPassword) {
  BoxSimulator box;
  ASSERT_EQ(box.start(), std::nullopt);
  box.set_password("right one");
  Settings settings;
  settings.router = box.address();
  TestAppOptions options;
  options.arguments = {"kestrin.exe", "--tray"};
  options.settings = settings;
  // Declared after the simulator, so the program is destroyed first and its box address stays
  // answered for as long as it runs.
  auto app = make_app(options);
  ASSERT_TRUE(app);

  struct Case {
    const char* stored;   // nothing stored when empty
    const char* message;  // empty: signed in
  };
  // The order matters: the right password comes last, so it's still stored, and its token still
  // kept, for the action after the loop.
  const Case cases[] = {
      {"",
       "T-Mobile Kestrin needs your router password first. Use Router password in the main "
       "window."},
      {"wrong one", "Your T-Mobile box didn't accept the router password."},
      {"right one", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    forget_router_password();
    if (*c.stored) {
      ASSERT_EQ(store_router_password(c.stored), std::nullopt);
    }
    // What the box settings dialog's worker gets, and its sign-in.
    const Result<BoxAccess> access = box_access(**app);
    // A failure to get access is passed on with its own message, so one comparison covers both
    // steps. Success compares as the empty message.
    const Result<std::string> signed_in =
        access ? token_for(*access) : Result<std::string>(Message{access.message()});
    EXPECT_EQ(signed_in.message(), c.message);
    if (signed_in) {
      EXPECT_EQ(access->address, box.address());
      EXPECT_EQ(access->password.view(), c.stored);
      // Signed in, with the token kept for the actions that follow.
      EXPECT_TRUE((*app)->tokens->token_for(box.address()));
    }
  }
  // Only the two stored passwords went to the box, after one read of its status that
  // recognised it; without one nothing was sent.
  ASSERT_EQ(box.requests().size(), 3u);
  EXPECT_EQ(box.requests()[0].target, "/TMI/v1/gateway?get=all");
  // The next action goes on with the kept token.
  const Result<BoxAccess> access = box_access(**app);
  // Access is built afresh, yet the count stays at 3 (one status read and two sign-ins), which
  // shows that token_for took the kept token instead of signing in again.
  ASSERT_TRUE(access);
  ASSERT_TRUE(token_for(*access));
  EXPECT_EQ(box.requests().size(), 3u);
}

}  // namespace
}  // namespace kestrin::test
