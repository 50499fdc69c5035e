// The box settings dialog against the simulated box: reading it, editing its Wi-Fi networks
// and radios, saving (or refusing to), the questions before risky steps, and restarting.

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <thread>

#include "base/text.h"
#include "box_simulator.h"
#include "gateway/wifi.h"
#include "persist/password_store.h"
#include "ui/box_settings_window.h"
#include "ui/main_window.h"
#include "ui/png_file.h"
#include "ui/ui_test_support.h"
#include "watch/labels.h"

namespace kestrin::test {
namespace {

using C = BoxControl;

constexpr char kSetAp[] = "/TMI/v1/network/configuration/v2?set=ap";
constexpr char kGetAp[] = "/TMI/v1/network/configuration/v2?get=ap";
constexpr char kReboot[] = "/TMI/v1/gateway/reset?set=reboot";
constexpr char kChanged[] =
    "Changed, not saved yet. Choose Save Wi-Fi changes to send them to your box.";
constexpr char kSaveQuestion[] =
    "Send these Wi-Fi changes to your T-Mobile box?\n\nDevices may lose their Wi-Fi for a minute "
    "while the box updates. Any device using a network whose name or password you changed has "
    "to be set up again with the new one. This computer may lose its connection too.";
constexpr char kRefreshQuestion[] =
    "Your Wi-Fi changes aren't saved. Read the box's settings again and drop them?";
constexpr char kCloseQuestion[] = "Your Wi-Fi changes aren't saved. Close without saving them?";
constexpr char kRestartQuestion[] =
    "Restart your T-Mobile box?\n\nYour internet and Wi-Fi will be off for a few minutes while "
    "it starts again.";

JsonValue json(std::string_view text) {
  Result<JsonValue> value = parse_json(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(value).value() : JsonValue();
}

// What the program asked while an action ran, if anything.
struct Question {
  bool asked = false;
  std::string text;
  std::string caption;
  int default_button = 0;
  HWND owner = nullptr;
};

// Runs `action`, answering a question it asks with `answer` (IDYES or IDNO); `meanwhile`
// runs while the question is open, before it is answered.
Question answer_question(int answer, const std::function<void()>& action,
                         const std::function<void()>& meanwhile = {}) {
  auto question = std::make_shared<Question>();
  auto ran = std::make_shared<bool>(false);
  during_next_modal_loop([question, ran, answer, meanwhile] {
    *ran = true;
    HWND box = find_message_box();
    if (!box) return;
    if (meanwhile) meanwhile();
    question->asked = true;
    question->caption = text_of(box);
    question->text = text_of(GetDlgItem(box, 0xFFFF));
    // The button drawn as the default, the one Enter presses (Wine answers no DM_GETDEFID).
    for (int id : {IDYES, IDNO}) {
      const LONG_PTR style = GetWindowLongPtrW(GetDlgItem(box, id), GWL_STYLE);
      if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) question->default_button = id;
    }
    question->owner = GetWindow(box, GW_OWNER);
    click(GetDlgItem(box, answer));
  });
  action();
  // Without a question the answer runs from the next pump and finds no message box.
  EXPECT_TRUE(pump_until([&] { return *ran; }));
  return *question;
}

// "Read at 3:05 PM. Nothing changed yet." for a clock text of the moment around the call.
bool said_at(const std::string& status, const char* pattern, const std::string& before) {
  return status == fill(pattern, {before}) || status == fill(pattern, {clock_text()});
}

class BoxSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    ASSERT_EQ(store_router_password("kestrin-test-password"), std::nullopt);
  }
  void TearDown() override {
    app.reset();
    forget_router_password();
  }

  // The simulated box, and the program in the tray with the box's address.
  void start(BoxModel model, std::optional<JsonValue> wifi = std::nullopt) {
    box = std::make_unique<BoxSimulator>(model);
    ASSERT_EQ(box->start(), std::nullopt);
    if (wifi) box->set_wifi_document(*wifi);
    Settings settings;
    settings.router = box->address();
    app = make_app({.arguments = {"kestrin.exe", "--tray"}, .dpi = 96, .settings = settings});
    ASSERT_TRUE(app);
  }
  // "Box settings..." in the main window, and the read it starts.
  void open() {
    const std::string clock = clock_text();
    click(main().control(MainControl::box_settings));
    ASSERT_TRUE(dialog().visible());
    finish();
    ASSERT_TRUE(said_at(status(), "Read at {}. Nothing changed yet.", clock)) << status();
  }
  // Waits until the dialog's action has come back and been applied.
  void finish(std::chrono::milliseconds limit = 5s) {
    EXPECT_TRUE(pump_until([&] { return !box_action_running(**app); }, limit));
  }
  // answer_question, then the action the answer started, if any.
  Question answering(int answer, const std::function<void()>& action,
                     const std::function<void()>& meanwhile = {}) {
    Question asked = answer_question(answer, action, meanwhile);
    finish();
    return asked;
  }

  Window& main() { return *(*app)->main_window; }
  Window& dialog() { return *(*app)->box_settings_window; }
  HWND control(C id) { return dialog().control(id); }
  std::string status() { return dialog().text(C::status_line); }
  std::vector<std::string> rows() { return rows_of(control(C::network_list)); }
  const JsonValue& document() { return (*app)->wifi_doc.value(); }

  // A row chosen in the networks list, as a click on it does.
  void choose_row(int row) {
    HWND list = control(C::network_list);
    select_row(list, row);
    SendMessageW(dialog().hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  }
  std::vector<RecordedRequest> sent(std::string_view target) {
    std::vector<RecordedRequest> found;
    for (RecordedRequest& request : box->requests()) {
      if (request.target == target) found.push_back(std::move(request));
    }
    return found;
  }

  std::unique_ptr<BoxSimulator> box;
  std::unique_ptr<TestApp> app;
};

class BoxSettingsOfEachModel : public BoxSettings,
                               public ::testing::WithParamInterface<BoxModel> {};

struct ModelView {
  BoxModel model;
  std::vector<std::string> info;
  bool radios[3];
  std::vector<std::string> rows;
};

const ModelView& view_of(BoxModel model) {
  static const std::vector<std::string> kvd21_sim = {
      "Phone number: (555) 555-0100", "SIM card: active",
      "SIM card number (ICCID): 8901260000000000001", "IMEI: 123456789012345",
      "IMSI: 310260000000001"};
  static const std::vector<std::string> g4se_sim = {"Phone number: 1986xxxxxxx", "SIM card: active",
                                                    "SIM card number (ICCID): 8901xxxxxxxxxxxxxxx",
                                                    "IMEI: 3599xxxxxxxxxxx",
                                                    "IMSI: 3102xxxxxxxxxxx"};
  auto lines = [](std::vector<std::string> sim, std::vector<std::string> device) {
    sim.insert(sim.end(), device.begin(), device.end());
    return sim;
  };
  static const std::vector<std::string> two_networks = {
      "1. TMOBILE-xxxx, on 2.4 and 5 GHz, shown",
      "2. TMOBILE-xxxx, on 2.4 and 5 GHz, hidden, guest network"};
  static const ModelView views[] = {
      {BoxModel::arcadyan_kvd21,
       lines(kvd21_sim, {"Model: Arcadyan KVD21", "Software version: 1.00.18",
                         "Hardware version: R01", "Serial number: 123456789B"}),
       {false, false, false},
       {"1. WIFI_SSID, on 2.4 and 5 GHz, shown"}},
      {BoxModel::sercomm_g4se,
       lines(g4se_sim, {"Model: Sercomm TMO-G4SE", "Software version: 1.03.20",
                        "Hardware version: R02", "Serial number: XXXXXXXXX"}),
       {true, true, false},
       two_networks},
      {BoxModel::arcadyan_g4ar,
       lines(kvd21_sim, {"Model: Arcadyan TMOG4AR", "Software version: 1.00.16",
                         "Hardware version: R01", "Serial number: 123456789B"}),
       {true, true, false},
       {"1. WIFI_SSID, on 2.4 and 5 GHz, shown"}},
      {BoxModel::arcadyan_g5ar,
       lines(kvd21_sim, {"Model: Arcadyan TMO-G5AR", "Software version: 1.2412.11",
                         "Hardware version: R01", "Serial number: 123456789B"}),
       {true, true, true},
       {"1. TMOBILE-xxxx, on 2.4, 5 and 6 GHz, shown",
        "2. TMOBILE-xxxx, on 2.4 and 5 GHz, hidden, guest network"}},
      {BoxModel::sagemcom_fast5688w,
       lines(g4se_sim, {"Model: Sagemcom FAST5688W", "Software version: 1.101.78",
                        "Hardware version: R02", "Serial number: XXXXXXXXX"}),
       {true, true, false},
       two_networks},
  };
  for (const ModelView& view : views) {
    if (view.model == model) return view;
  }
  ADD_FAILURE() << "no view for the model";
  return views[0];
}

TEST_P(BoxSettingsOfEachModel, OpeningReadsTheBoxAndSelectsTheFirstNetwork) {
  ASSERT_NO_FATAL_FAILURE(start(GetParam()));
  const ModelView& expected = view_of(GetParam());
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == dialog().hwnd(); }));
  EXPECT_EQ(focused(), control(C::info_text));

  std::string info;
  for (const std::string& line : expected.info) info += (info.empty() ? "" : "\r\n") + line;
  EXPECT_EQ(dialog().text(C::info_text), info);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog().checked(kRadioBoxes[i]), expected.radios[i]) << i;
  EXPECT_EQ(rows(), expected.rows);

  // The first network in the editors, exactly as the box holds it.
  const JsonValue served = box->wifi_document();
  const JsonValue& first = networks_of(served)->front();
  EXPECT_EQ(selected_row(control(C::network_list)), 0);
  EXPECT_EQ(dialog().text(C::name_box), first.get("ssidName")->string());
  EXPECT_EQ(dialog().text(C::password_box), first.get("wpaKey")->string());
  EXPECT_EQ(SendMessageW(control(C::password_box), EM_GETPASSWORDCHAR, 0, 0), L'*');
  EXPECT_FALSE(dialog().checked(C::hidden_box));
  bool all = true;
  const char* const band_members[] = {"2.4ghzSsid", "5.0ghzSsid", "6.0ghzSsid"};
  for (int i = 0; i < 3; ++i) {
    const JsonValue* band = first.get(band_members[i]);
    EXPECT_EQ(dialog().checked(kBandBoxes[i]), band && band->is_true()) << i;
    all = all && band && band->is_true();
  }
  EXPECT_EQ(dialog().checked(C::all_bands), all);
  for (C editor : {C::name_box, C::password_box, C::hidden_box, C::band_24, C::band_5, C::band_6,
                   C::all_bands}) {
    EXPECT_TRUE(IsWindowEnabled(control(editor)));
  }
  EXPECT_EQ(document(), served);
  EXPECT_FALSE((*app)->wifi_changed);

  UpdateWindow(dialog().hwnd());
  pump();
  const std::string file = std::string(KESTRIN_SCREENSHOT_DIR) + "/box-settings-" +
                           std::string(model_folder(GetParam())) + ".png";
  EXPECT_TRUE(save_client_area_png(dialog().hwnd(), file)) << file;
}

TEST_P(BoxSettingsOfEachModel, SavingSendsTheWholeDocumentWithTheEditsInPlace) {
  ASSERT_NO_FATAL_FAILURE(start(GetParam()));
  ASSERT_NO_FATAL_FAILURE(open());
  JsonValue expected = box->wifi_document();
  JsonValue::Array& networks = *networks_of(expected);

  // The 2.4 GHz radio on, the 5 GHz radio switched over; a 6 GHz radio stays as the box had it.
  if (!dialog().checked(C::radio_24)) click(control(C::radio_24));
  click(control(C::radio_5));
  expected.get("2.4ghz")->set("isRadioEnabled", true);
  expected.get("5.0ghz")->set("isRadioEnabled", dialog().checked(C::radio_5));
  EXPECT_EQ(status(), kChanged);

  // The first network renamed (the blank at the end kept), a new password, hidden, off 5 GHz.
  type_text(control(C::name_box), "Kestrin \xC3\xA9t\xC3\xA9 ");
  type_text(control(C::password_box), "a new password");
  click(control(C::hidden_box));
  click(control(C::band_5));
  networks[0].set("ssidName", "Kestrin \xC3\xA9t\xC3\xA9 ");
  networks[0].set("wpaKey", "a new password");
  networks[0].set("isBroadcastEnabled", false);
  networks[0].set("5.0ghzSsid", false);
  EXPECT_EQ(rows().front(), GetParam() == BoxModel::arcadyan_g5ar
                                ? "1. Kestrin \xC3\xA9t\xC3\xA9, on 2.4 and 6 GHz, hidden"
                                : "1. Kestrin \xC3\xA9t\xC3\xA9, on 2.4 GHz, hidden");
  EXPECT_EQ(status(), kChanged);

  // Another network's edit stays in the document while the first is shown again.
  if (networks.size() > 1) {
    choose_row(1);
    type_text(control(C::password_box), "the guests' password");
    networks[1].set("wpaKey", "the guests' password");
    choose_row(0);
    EXPECT_EQ(dialog().text(C::name_box), "Kestrin \xC3\xA9t\xC3\xA9 ");
  }

  const Question asked = answering(IDYES, [&] { click(control(C::save)); });
  EXPECT_TRUE(asked.asked);
  EXPECT_EQ(asked.text, kSaveQuestion);
  EXPECT_EQ(asked.caption, "T-Mobile Kestrin box settings");
  EXPECT_EQ(asked.default_button, IDNO);
  EXPECT_EQ(asked.owner, dialog().hwnd());

  // Byte for byte the box's own document with only the edits changed, members the program
  // does not know included and in their places.
  const std::vector<RecordedRequest> posts = sent(kSetAp);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, to_json(expected));
  EXPECT_EQ(box->wifi_document(), expected);
  EXPECT_EQ(expected.get("6.0ghz") != nullptr, GetParam() == BoxModel::arcadyan_g5ar);
  EXPECT_TRUE(status().starts_with("Saved at ")) << status();
  EXPECT_TRUE(status().ends_with(
      ". Your box is updating its Wi-Fi; devices may reconnect over the next minute. Choose "
      "Refresh to read the settings again."))
      << status();
  EXPECT_FALSE((*app)->wifi_changed);
  EXPECT_EQ(document(), expected);

  // Nothing is left to save; Refresh reads the box's new settings without asking.
  click(control(C::save));
  EXPECT_EQ(status(), "Nothing has changed, so there's nothing to save.");
  EXPECT_FALSE(answering(IDNO, [&] { click(control(C::refresh)); }).asked);
  EXPECT_TRUE(status().starts_with("Read at ")) << status();
  EXPECT_EQ(document(), expected);
  EXPECT_EQ(sent(kSetAp).size(), 1u);
}

std::string model_name(const ::testing::TestParamInfo<BoxModel>& info) {
  std::string name(model_folder(info.param));
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Models, BoxSettingsOfEachModel, ::testing::ValuesIn(kAllBoxModels),
                         model_name);

TEST_F(BoxSettings, WithoutAStoredPasswordNothingIsReadAndEditsDoNothing) {
  forget_router_password();
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  click(main().control(MainControl::box_settings));
  EXPECT_TRUE(dialog().visible());
  EXPECT_EQ(status(),
            "T-Mobile Kestrin needs your router password first. Use Router password in the main "
            "window.");
  EXPECT_EQ(dialog().text(C::info_text), "");
  EXPECT_TRUE(rows().empty());
  EXPECT_FALSE((*app)->wifi_doc);
  EXPECT_TRUE(box->requests().empty());

  // Before a successful read a radio box only changes its own look.
  click(control(C::radio_24));
  EXPECT_TRUE(dialog().checked(C::radio_24));
  EXPECT_FALSE((*app)->wifi_changed);
  click(control(C::save));
  EXPECT_EQ(status(), "Nothing has changed, so there's nothing to save.");
  EXPECT_TRUE(box->requests().empty());
}

TEST_F(BoxSettings, ChecksThatFailStopTheSaveWithNothingSentAndTheEditsKept) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string euros(
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2"
      "\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");  // 11 characters, 33 bytes
  struct Case {
    const char* what;
    std::function<void()> edit;
    std::string status;
  };
  const Case cases[] = {
      {"7-character password", [&] { type_text(control(C::password_box), "1234567"); },
       "The password for \"TMOBILE-xxxx\" must be 8 to 63 characters long."},
      {"64-character password", [&] { type_text(control(C::password_box), std::string(64, 'p')); },
       "The password for \"TMOBILE-xxxx\" must be 8 to 63 characters long."},
      {"33-byte name", [&] { type_text(control(C::name_box), euros); },
       "A Wi-Fi network name must be 1 to 32 characters long. \"" + euros + "\" isn't."},
      {"blank name", [&] { type_text(control(C::name_box), "   "); },
       "A Wi-Fi network name must be 1 to 32 characters long. \"   \" isn't."},
      {"second network on no band",
       [&] {
         choose_row(1);
         click(control(C::band_24));
         click(control(C::band_5));
       },
       "\"TMOBILE-xxxx\" has to be on at least one band, or nothing could use it."},
      {"all radios off",
       [&] {
         click(control(C::radio_24));
         click(control(C::radio_5));
       },
       "At least one Wi-Fi radio has to stay on, or nothing could connect by Wi-Fi."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool had_edits = (*app)->wifi_changed;
    EXPECT_EQ(answering(IDYES, [&] { click(control(C::refresh)); }).asked, had_edits);
    ASSERT_FALSE((*app)->wifi_changed);
    c.edit();
    const JsonValue edited = document();
    ASSERT_NE(edited, box->wifi_document());
    EXPECT_FALSE(answering(IDYES, [&] { click(control(C::save)); }).asked);
    EXPECT_EQ(status(), c.status);
    EXPECT_TRUE(sent(kSetAp).empty());
    EXPECT_TRUE((*app)->wifi_changed);
    EXPECT_EQ(document(), edited);
  }
}

TEST_F(BoxSettings, ARefusedSaveKeepsTheEditsToCorrectAndSaveAgain) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  const JsonValue served = box->wifi_document();
  const std::string refusal =
      R"({"result":{"error":"Bad_Request","message":"wpaKey is not allowed","statusCode":400}})";
  box->add_fault(Fault::answer(400, refusal), kSetAp);
  type_text(control(C::password_box), "first try password");
  EXPECT_TRUE(answering(IDYES, [&] { click(control(C::save)); }).asked);
  EXPECT_EQ(status(), "Your box didn't take the Wi-Fi changes (answer 400: " + refusal + ").");
  EXPECT_TRUE((*app)->wifi_changed);
  EXPECT_EQ(networks_of(document())->front().get("wpaKey")->string(), "first try password");
  EXPECT_EQ(box->wifi_document(), served);

  type_text(control(C::password_box), "second try password");
  EXPECT_TRUE(answering(IDYES, [&] { click(control(C::save)); }).asked);
  EXPECT_TRUE(status().starts_with("Saved at ")) << status();
  EXPECT_EQ(networks_of(box->wifi_document())->front().get("wpaKey")->string(),
            "second try password");
  EXPECT_EQ(sent(kSetAp).size(), 2u);
}

// Applying Wi-Fi settings restarts the box's Wi-Fi: the save's own connection may drop after
// the box took it, and "get=ap" answers 408 for a while. Nothing typed is lost meanwhile.
TEST_F(BoxSettings, ASaveWhoseAnswerNeverCameAndABusyBoxKeepTheEdits) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  box->set_busy_after_change(std::chrono::seconds(60));
  ASSERT_TRUE(pump_until([&] { return !(*app)->watch.checking; }));  // the start-up check
  ASSERT_NO_FATAL_FAILURE(open());
  const std::size_t sign_ins = sent("/TMI/v1/auth/login").size();
  type_text(control(C::name_box), "Maybe saved");
  box->add_fault(Fault::apply_then_close(), kSetAp);
  EXPECT_TRUE(answering(IDYES, [&] { click(control(C::save)); }).asked);
  EXPECT_EQ(status(), kMaybeSaved);
  EXPECT_TRUE((*app)->wifi_changed);
  EXPECT_EQ(dialog().text(C::name_box), "Maybe saved");
  EXPECT_EQ(networks_of(box->wifi_document())->front().get("ssidName")->string(), "Maybe saved");

  // Refresh while the box is busy: it says so, and the edits stay.
  EXPECT_TRUE(answering(IDYES, [&] { click(control(C::refresh)); }).asked);
  EXPECT_EQ(status(), kBoxBusy);
  EXPECT_TRUE((*app)->wifi_changed);
  EXPECT_EQ(dialog().text(C::name_box), "Maybe saved");
  EXPECT_EQ(networks_of(document())->front().get("ssidName")->string(), "Maybe saved");

  // A minute later Refresh shows what the box took.
  box->advance_clock(std::chrono::seconds(61));
  const std::string clock = clock_text();
  EXPECT_TRUE(answering(IDYES, [&] { click(control(C::refresh)); }).asked);
  EXPECT_TRUE(said_at(status(), "Read at {}. Nothing changed yet.", clock)) << status();
  EXPECT_FALSE((*app)->wifi_changed);
  EXPECT_EQ(dialog().text(C::name_box), "Maybe saved");
  // All of it on the token of the first sign-in.
  EXPECT_EQ(sent("/TMI/v1/auth/login").size(), sign_ins);
}

TEST_F(BoxSettings, NoToTheSaveQuestionSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  type_text(control(C::name_box), "Renamed");
  const Question asked = answering(IDNO, [&] { click(control(C::save)); });
  EXPECT_TRUE(asked.asked);
  EXPECT_EQ(asked.default_button, IDNO);
  EXPECT_EQ(status(), kChanged);
  EXPECT_TRUE(sent(kSetAp).empty());
  EXPECT_TRUE((*app)->wifi_changed);
}

TEST_F(BoxSettings, RefreshAndCloseAskBeforeDroppingUnsavedEdits) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  const std::vector<std::string> served_rows = rows();
  struct Case {
    C button;
    const char* question;
  };
  for (const Case& c : {Case{C::refresh, kRefreshQuestion}, Case{C::close, kCloseQuestion}}) {
    SCOPED_TRACE(c.question);
    type_text(control(C::name_box), "Not saved");
    const std::size_t reads = sent(kGetAp).size();

    // No: the dialog stays open with its edits, and the box is not read.
    Question asked = answering(IDNO, [&] { click(control(c.button)); });
    EXPECT_TRUE(asked.asked);
    EXPECT_EQ(asked.text, c.question);
    EXPECT_EQ(asked.caption, "T-Mobile Kestrin box settings");
    EXPECT_EQ(asked.default_button, IDNO);
    EXPECT_TRUE(dialog().visible());
    EXPECT_TRUE((*app)->wifi_changed);
    EXPECT_EQ(networks_of(document())->front().get("ssidName")->string(), "Not saved");
    EXPECT_EQ(sent(kGetAp).size(), reads);

    // Yes: the edits are dropped.
    EXPECT_TRUE(answering(IDYES, [&] { click(control(c.button)); }).asked);
    EXPECT_FALSE((*app)->wifi_changed);
    if (c.button == C::refresh) {
      EXPECT_EQ(sent(kGetAp).size(), reads + 1);
      EXPECT_EQ(document(), box->wifi_document());
      EXPECT_EQ(dialog().text(C::name_box), "TMOBILE-xxxx");
      EXPECT_TRUE(dialog().visible());
    } else {
      // Hidden without its document and the password.
      EXPECT_FALSE(dialog().visible());
      EXPECT_FALSE((*app)->wifi_doc);
      EXPECT_EQ(dialog().text(C::password_box), "");
      EXPECT_EQ(sent(kGetAp).size(), reads);
    }
  }
  // The close box without edits asks nothing; the list and the name stay until the next read,
  // also when the focus leaves the name box as the dialog goes.
  settle();
  ASSERT_NO_FATAL_FAILURE(open());
  dialog().focus(C::name_box);
  ASSERT_EQ(focused(), control(C::name_box));
  EXPECT_FALSE(answering(IDYES, [&] { SendMessageW(dialog().hwnd(), WM_CLOSE, 0, 0); }).asked);
  EXPECT_FALSE(dialog().visible());
  settle();  // the focus moves on to another window
  EXPECT_NE(focused(), control(C::name_box));
  EXPECT_EQ(rows(), served_rows);
  EXPECT_EQ(dialog().text(C::name_box), "TMOBILE-xxxx");
  EXPECT_EQ(dialog().text(C::password_box), "");
}

TEST_F(BoxSettings, RestartAsksThenTellsWhenTheBoxStarted) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  type_text(control(C::name_box), "Kept");  // restarting leaves the edits alone
  const JsonValue edited = document();

  const Question asked = answering(IDNO, [&] { click(control(C::restart)); });
  EXPECT_TRUE(asked.asked);
  EXPECT_EQ(asked.text, kRestartQuestion);
  EXPECT_EQ(asked.default_button, IDNO);
  EXPECT_EQ(status(), kChanged);
  EXPECT_TRUE(sent(kReboot).empty());

  struct Case {
    std::uint32_t status;
    std::string said;  // with "{}" for the clock
  };
  const Case cases[] = {
      {200, "At {}, your box started restarting. It takes a few minutes."},
      {204, "At {}, your box started restarting. It takes a few minutes."},
      {500, "Your box didn't restart (answer 500)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    if (c.status == 500) {
      box->add_fault(Fault::answer(500), kReboot);
    } else {
      box->set_restart_status(c.status);
    }
    const int restarts = box->restarts();
    const std::string clock = clock_text();
    EXPECT_TRUE(answering(IDYES, [&] { click(control(C::restart)); }).asked);
    EXPECT_TRUE(said_at(status(), c.said.c_str(), clock)) << status();
    EXPECT_EQ(box->restarts(), restarts + (c.status == 500 ? 0 : 1));
    EXPECT_TRUE(dialog().visible());
    EXPECT_TRUE((*app)->wifi_changed);
    EXPECT_EQ(document(), edited);
  }
}

TEST_F(BoxSettings, CtrlCommaInTheMainWindowReadsAgainWithoutAsking) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  type_text(control(C::name_box), "Not saved");
  main().show();
  SetForegroundWindow(main().hwnd());
  ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == main().hwnd(); }));
  main().focus(MainControl::device_list);
  const std::size_t reads = sent(kGetAp).size();
  EXPECT_FALSE(answering(IDNO, [&] { press_key(VK_OEM_COMMA, /*ctrl*/ true); }).asked);
  EXPECT_EQ(sent(kGetAp).size(), reads + 1);
  EXPECT_FALSE((*app)->wifi_changed);
  EXPECT_EQ(dialog().text(C::name_box), "TMOBILE-xxxx");
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == dialog().hwnd(); }));

  // In the dialog itself Ctrl+comma is nothing, not even a comma: no read, and the dialog
  // stays in front.
  dialog().focus(C::name_box);
  press_key(VK_OEM_COMMA, /*ctrl*/ true);
  pump();
  EXPECT_EQ(sent(kGetAp).size(), reads + 1);
  EXPECT_EQ(GetForegroundWindow(), dialog().hwnd());
  EXPECT_EQ(dialog().text(C::name_box), "TMOBILE-xxxx");
  EXPECT_FALSE((*app)->wifi_changed);
}

// Networks whose members are missing or of other kinds, as the editors show and write them.
constexpr char kOddNetworks[] = R"({
  "2.4ghz": {"isRadioEnabled": true, "channel": "Auto"},
  "ssids": [
    {"ssidName": " Spaced ", "wpaKey": "12345678", "5.0ghzSsid": true, "vendor": {"x": [1]}},
    {"ssidName": 5, "2.4ghzSsid": true, "5.0ghzSsid": true, "6.0ghzSsid": true,
     "isBroadcastEnabled": true},
    "not a network"
  ],
  "5.0ghz": "unknown"
})";

TEST_F(BoxSettings, TheEditorsShowTheSelectedNetworkAsStored) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se, json(kOddNetworks)));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(rows(), (std::vector<std::string>{"1. Spaced, on 5 GHz, hidden",
                                              "2. 5, on 2.4, 5 and 6 GHz, shown",
                                              "3. No name, on no bands, hidden"}));
  EXPECT_TRUE(dialog().checked(C::radio_24));
  EXPECT_FALSE(dialog().checked(C::radio_5));
  EXPECT_FALSE(dialog().checked(C::radio_6));
  struct Case {
    int row;
    const char* name;
    const char* password;
    bool hidden;
    bool bands[3];
    bool all;
  };
  const Case cases[] = {
      {0, " Spaced ", "12345678", true, {false, true, false}, false},
      {1, "", "", false, {true, true, true}, true},
      {2, "", "", true, {false, false, false}, false},  // no object, so none of the members
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    choose_row(c.row);
    EXPECT_EQ(dialog().text(C::name_box), c.name);
    EXPECT_EQ(dialog().text(C::password_box), c.password);
    EXPECT_EQ(dialog().checked(C::hidden_box), c.hidden);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog().checked(kBandBoxes[i]), c.bands[i]) << i;
    EXPECT_EQ(dialog().checked(C::all_bands), c.all);
    EXPECT_TRUE(IsWindowEnabled(control(C::name_box)));
  }
  // Showing networks is no edit.
  EXPECT_FALSE((*app)->wifi_changed);

  // An edit writes all of the network's editors: a missing broadcast flag as false, at the end
  // of the members (which the box sends sorted); no band flag it lacks while that band is off.
  choose_row(0);
  type_text(control(C::password_box), "123456789");
  EXPECT_EQ(to_json(networks_of(document())->front()),
            to_json(json(R"({"5.0ghzSsid": true, "ssidName": " Spaced ", "vendor": {"x": [1]},
                             "wpaKey": "123456789", "isBroadcastEnabled": false})")));
  EXPECT_EQ(status(), kChanged);
}

TEST_F(BoxSettings, WithoutNetworksTheEditorsAreOff) {
  ASSERT_NO_FATAL_FAILURE(
      start(BoxModel::sercomm_g4se, json(R"({"2.4ghz": {"isRadioEnabled": true}, "ssids": {}})")));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(rows().empty());
  for (C editor : {C::name_box, C::password_box, C::hidden_box, C::band_24, C::band_5, C::band_6,
                   C::all_bands}) {
    EXPECT_FALSE(IsWindowEnabled(control(editor)));
  }
  EXPECT_EQ(dialog().text(C::name_box), "");
}

TEST_F(BoxSettings, BandsAndAllBandsFollowEachOtherInTheBoxesTheRowAndTheDocument) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se, json(kOddNetworks)));
  ASSERT_NO_FATAL_FAILURE(open());
  auto bands_of_first = [&] {
    const JsonValue& network = networks_of(document())->front();
    std::string text;
    for (const char* band : {"2.4ghzSsid", "5.0ghzSsid", "6.0ghzSsid"}) {
      const JsonValue* flag = network.get(band);
      text += !flag ? '-' : flag->is_true() ? '1' : '0';
    }
    return text;
  };
  click(control(C::band_24));
  EXPECT_EQ(bands_of_first(), "11-");
  EXPECT_EQ(rows()[0], "1. Spaced, on 2.4 and 5 GHz, hidden");
  EXPECT_FALSE(dialog().checked(C::all_bands));
  click(control(C::band_6));
  EXPECT_EQ(bands_of_first(), "111");
  EXPECT_TRUE(dialog().checked(C::all_bands));
  EXPECT_EQ(status(), kChanged);

  click(control(C::all_bands));  // now unchecked: every band off
  EXPECT_EQ(bands_of_first(), "000");
  for (C band : kBandBoxes) EXPECT_FALSE(dialog().checked(band));
  EXPECT_EQ(rows()[0], "1. Spaced, on no bands, hidden");
  EXPECT_EQ(status(),
            "No bands are checked now. Check the ones this network should be on, then Save.");
  click(control(C::all_bands));
  EXPECT_EQ(bands_of_first(), "111");
  for (C band : kBandBoxes) EXPECT_TRUE(dialog().checked(band));
  EXPECT_EQ(status(), kChanged);
}

TEST_F(BoxSettings, ARenamedNetworkShowsInTheListOnceTheNameBoxLosesTheFocus) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  SetForegroundWindow(dialog().hwnd());
  ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == dialog().hwnd(); }));
  dialog().focus(C::name_box);
  type_text(control(C::name_box), "Renamed");
  EXPECT_EQ(status(), kChanged);
  EXPECT_EQ(rows()[0], "1. TMOBILE-xxxx, on 2.4 and 5 GHz, shown");
  dialog().focus(C::refresh);
  EXPECT_EQ(rows()[0], "1. Renamed, on 2.4 and 5 GHz, shown");
  EXPECT_EQ(selected_row(control(C::network_list)), 0);
  EXPECT_EQ(dialog().text(C::name_box), "Renamed");
}

TEST_F(BoxSettings, ShowThePasswordUnmasksTheNetworkPasswordWithTheFocusInIt) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  HWND password = control(C::password_box);
  for (bool shown : {true, false}) {
    click(control(C::show_password));
    EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), shown ? 0 : L'*');
    EXPECT_EQ(focused(), password);
  }
  EXPECT_EQ(text_of(password), "xxxxxxxx");
  EXPECT_FALSE((*app)->wifi_changed);
}

TEST_F(BoxSettings, AFailedReadAfterAGoodOneKeepsTheEditsAndTheList) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  const std::vector<std::string> served_rows = rows();
  type_text(control(C::name_box), "Not saved");
  click(control(C::radio_5));
  const JsonValue edited = document();
  box->add_fault(Fault::answer(500), kGetAp);
  EXPECT_TRUE(answering(IDYES, [&] { click(control(C::refresh)); }).asked);
  EXPECT_EQ(status(), "Your box wouldn't give its Wi-Fi settings (answer 500).");
  EXPECT_EQ(sent(kGetAp).size(), 2u);
  EXPECT_TRUE((*app)->wifi_changed);
  EXPECT_EQ(document(), edited);
  EXPECT_EQ(rows(), served_rows);
  EXPECT_EQ(selected_row(control(C::network_list)), 0);
  EXPECT_EQ(dialog().text(C::name_box), "Not saved");
  EXPECT_FALSE(dialog().checked(C::radio_5));
  EXPECT_FALSE(dialog().text(C::info_text).empty());
}

// A box without 6 GHz gets no 6 GHz member back after the user turned its radio and a
// network's band on and off again.
TEST_F(BoxSettings, ARadioAndABandTurnedOnAndOffAgainAreNotSent) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  const JsonValue served = box->wifi_document();
  ASSERT_EQ(served.get("6.0ghz"), nullptr);
  ASSERT_EQ(networks_of(served)->front().get("6.0ghzSsid"), nullptr);
  for (C toggled : {C::radio_6, C::band_6}) {
    click(control(toggled));
    click(control(toggled));
  }
  EXPECT_NE(document(), served);  // the members are there until the save
  EXPECT_TRUE(answering(IDYES, [&] { click(control(C::save)); }).asked);
  ASSERT_EQ(sent(kSetAp).size(), 1u);
  EXPECT_EQ(sent(kSetAp)[0].body, to_json(served));
  EXPECT_TRUE(status().starts_with("Saved at ")) << status();

  // Turned on and saved, the box has them: turned off again, they are sent off.
  click(control(C::band_6));
  EXPECT_TRUE(answering(IDYES, [&] { click(control(C::save)); }).asked);
  click(control(C::band_6));
  EXPECT_TRUE(answering(IDYES, [&] { click(control(C::save)); }).asked);
  const JsonValue* band = networks_of(box->wifi_document())->front().get("6.0ghzSsid");
  ASSERT_NE(band, nullptr);
  EXPECT_FALSE(band->is_true());
}

// Opening the dialog while one of its questions is open only brings it to the front: a read
// would replace the document and a Yes would send an older copy.
TEST_F(BoxSettings, OpeningWhileAQuestionIsOpenOnlyBringsTheDialogToTheFront) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  main().show();
  type_text(control(C::name_box), "Renamed");
  const Question asked = answering(
      IDYES, [&] { click(control(C::save)); },
      [&] {
        click(main().control(MainControl::box_settings));
        SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
        EXPECT_FALSE(box_action_running(**app));
      });
  EXPECT_EQ(asked.text, kSaveQuestion);
  EXPECT_EQ(sent(kGetAp).size(), 1u);
  EXPECT_EQ(networks_of(box->wifi_document())->front().get("ssidName")->string(), "Renamed");
  EXPECT_EQ(document(), box->wifi_document());
  EXPECT_FALSE((*app)->wifi_changed);
  EXPECT_TRUE(status().starts_with("Saved at ")) << status();
}

TEST_F(BoxSettings, AWorkerThatCannotStartIsSaidAndNothingWaits) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  (*app)->start_box_worker = [](BoxAction, std::shared_ptr<BoxActionSlot>, std::function<void()>) {
    return false;
  };
  click(main().control(MainControl::box_settings));
  EXPECT_EQ(status(),
            "T-Mobile Kestrin couldn't start this (Windows is short of resources). Try again in a "
            "moment.");
  EXPECT_FALSE(box_action_running(**app));
  EXPECT_TRUE(IsWindowEnabled(control(C::refresh)));
  EXPECT_FALSE(is_visible(control(C::progress)));
}

// Another thread sends the windows a message every 50 ms, as the system does when the user
// clicks, and keeps the longest any of them took to answer; a window that does not answer
// within 1 s counts as not answering.
class AnswerWatch {
 public:
  explicit AnswerWatch(std::vector<HWND> windows)
      : windows_(std::move(windows)), thread_([this] { run(); }) {}
  ~AnswerWatch() { stop(); }
  // Pumps meanwhile: the other thread may be waiting for an answer from this one.
  void stop() {
    stop_ = true;
    pump_until([&] { return done_.load(); }, 5s);
    if (thread_.joinable()) thread_.join();
  }
  std::chrono::milliseconds longest() const { return std::chrono::milliseconds(longest_ms_); }
  int unanswered() const { return unanswered_; }
  int sent() const { return sent_; }

 private:
  void run() {
    while (!stop_) {
      for (HWND window : windows_) {
        const auto before = std::chrono::steady_clock::now();
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &ignored)) ++unanswered_;
        ++sent_;
        const long took = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - before)
                                                .count());
        if (took > longest_ms_) longest_ms_ = took;
      }
      Sleep(50);
    }
    done_ = true;
  }

  std::vector<HWND> windows_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<long> longest_ms_{0};
  std::atomic<int> unanswered_{0};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

constexpr char kGateway[] = "/TMI/v1/gateway?get=all";

// The box takes the request and never answers, until the 10 seconds of the receive limit
// are over. Meanwhile every window answers, the dialog shows that it waits, opening it
// again only brings it to the front, and checks go on; then the failure shows as the Parts
// say.
TEST_F(BoxSettings, AStalledActionKeepsEveryWindowAnsweringAndShowsThatItWaits) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_TRUE(pump_until([&] { return !(*app)->watch.checking; }, 15s));  // the start-up check
  // How an exchange that ran into the receive limit ends, found with a short limit.
  box->add_fault(Fault::stall(), kGetAp);
  const Result<HttpReply> timed_out =
      box_request(ExchangeLimits{80, 5000ms, 300ms, 5'000'000}, box->address(), "GET", kGetAp,
                  std::nullopt, std::nullopt);
  ASSERT_FALSE(timed_out);
  box->clear_requests();
  struct Case {
    const char* target;
    const char* waiting_text;
    std::string failure;
  };
  const Case cases[] = {
      {kGetAp, "Reading your box's settings...", wifi_settings_from_answer(timed_out).message()},
      // Sent whole and never answered: the box may well have taken it.
      {kSetAp, "Saving...", std::string(kMaybeSaved)},
      {kReboot, "Restarting your box...", restart_from_answer(timed_out).value_or("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const bool reading = std::string_view(c.target) == kGetAp;
    if (!reading) {
      ASSERT_NO_FATAL_FAILURE(open());
      type_text(control(C::name_box), "Renamed");
    }
    const std::optional<JsonValue> before = (*app)->wifi_doc;
    box->add_fault(Fault::stall(), c.target);
    const std::size_t stalled_before = sent(c.target).size();
    const std::size_t reads_before = sent(kGetAp).size();

    const auto started = std::chrono::steady_clock::now();
    if (reading) {
      click(main().control(MainControl::box_settings));
    } else {
      answer_question(IDYES, [&] {
        click(control(std::string_view(c.target) == kSetAp ? C::save : C::restart));
      });
    }
    // The click came back long before the box's receive limit, with the dialog waiting. What
    // it took is showing and filling windows: under Wine on a busy machine up to 2 seconds.
    const auto clicked = std::chrono::steady_clock::now() - started;
    EXPECT_LT(clicked, 5s);
    // From here on, all along the stall, every window answers within 1 s.
    AnswerWatch watch({dialog().hwnd(), main().hwnd()});
    EXPECT_TRUE(box_action_running(**app));
    EXPECT_EQ(status(), c.waiting_text);
    EXPECT_TRUE(is_visible(control(C::progress)));
    for (C off : {C::save, C::refresh, C::restart, C::radio_24, C::radio_5, C::radio_6,
                  C::hidden_box, C::band_24, C::band_5, C::band_6, C::all_bands}) {
      EXPECT_FALSE(IsWindowEnabled(control(off))) << static_cast<int>(off);
    }
    EXPECT_TRUE(IsWindowEnabled(control(C::close)));
    if (!reading) {
      EXPECT_TRUE(GetWindowLongW(control(C::name_box), GWL_STYLE) & ES_READONLY);
      EXPECT_TRUE(GetWindowLongW(control(C::password_box), GWL_STYLE) & ES_READONLY);
      // The button clicked is off: the focus waits on the status line.
      EXPECT_EQ(focused(), control(C::status_line));
    }
    ASSERT_TRUE(pump_until([&] { return sent(c.target).size() > stalled_before; }, 10s));
    if (!reading) {
      UpdateWindow(dialog().hwnd());
      pump();
      const std::string file = std::string(KESTRIN_SCREENSHOT_DIR) + "/box-settings-saving.png";
      if (std::string_view(c.target) == kSetAp) {
        EXPECT_TRUE(save_client_area_png(dialog().hwnd(), file)) << file;
      }
    }

    // Opening again, from the button or with Ctrl+comma, reads nothing.
    click(main().control(MainControl::box_settings));
    SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
    EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == dialog().hwnd(); }));
    // A timer tick checks the box meanwhile.
    const std::size_t checks = sent(kGateway).size();
    SendMessageW(main().hwnd(), WM_TIMER, kCheckTimerId, 0);
    EXPECT_TRUE(pump_until([&] { return !(*app)->watch.checking; }, 15s));
    EXPECT_GT(sent(kGateway).size(), checks);
    EXPECT_TRUE(box_action_running(**app));

    finish(20s);
    const auto took = std::chrono::steady_clock::now() - started;
    watch.stop();
    EXPECT_EQ(watch.unanswered(), 0);
    EXPECT_LT(watch.longest(), 1s);
    EXPECT_GT(watch.sent(), 50);
    std::cout << "[ measured ] " << c.target << ": the click took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(clicked).count()
              << " ms; the box stalled for "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms; the longest any window took to answer was " << watch.longest().count()
              << " ms (of " << watch.sent() << " messages)\n";
    RecordProperty(
        std::string("longest_answer_ms_") + (reading                                ? "read"
                                             : std::string_view(c.target) == kSetAp ? "save"
                                                                                    : "restart"),
        static_cast<int>(watch.longest().count()));

    // The exchange ran into its receive limit: the dialog says so and keeps what it had.
    EXPECT_EQ(status(), c.failure);
    EXPECT_EQ(sent(kGetAp).size(), reads_before + (reading ? 1 : 0));
    EXPECT_EQ((*app)->wifi_doc, before);
    EXPECT_EQ((*app)->wifi_changed, !reading);
    EXPECT_FALSE(is_visible(control(C::progress)));
    for (C on : {C::save, C::refresh, C::restart, C::radio_24}) {
      EXPECT_TRUE(IsWindowEnabled(control(on))) << static_cast<int>(on);
    }
    EXPECT_FALSE(GetWindowLongW(control(C::name_box), GWL_STYLE) & ES_READONLY);
    if (!reading) {
      EXPECT_EQ(focused(), control(std::string_view(c.target) == kSetAp ? C::save : C::restart));
    }
  }
}

TEST_F(BoxSettings, ClosingDuringAStalledSaveDropsItsResultAndOpeningAgainReadsAfresh) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  const JsonValue served = box->wifi_document();
  type_text(control(C::name_box), "Renamed");
  box->add_fault(Fault::stall(), kSetAp);
  answer_question(IDYES, [&] { click(control(C::save)); });
  ASSERT_TRUE(pump_until([&] { return sent(kSetAp).size() == 1; }, 10s));
  EXPECT_EQ(status(), "Saving...");

  // The close question says the save goes on; No keeps the dialog waiting.
  Question asked = answer_question(IDNO, [&] { click(control(C::close)); });
  EXPECT_EQ(asked.text,
            "Your Wi-Fi changes are on their way to your box, and closing won't take them back. "
            "Close without waiting for your box's answer?");
  EXPECT_TRUE(dialog().visible());
  EXPECT_TRUE(box_action_running(**app));
  // Escape runs Close too.
  dialog().focus(C::info_text);
  asked = answer_question(IDYES, [&] { press_key(VK_ESCAPE); });
  EXPECT_EQ(asked.default_button, IDNO);
  EXPECT_FALSE(dialog().visible());
  EXPECT_FALSE((*app)->wifi_doc);
  EXPECT_FALSE(box_action_running(**app));

  // Opened again while the save still stalls: the read waits for it, then reads afresh.
  const std::string clock = clock_text();
  click(main().control(MainControl::box_settings));
  EXPECT_TRUE(dialog().visible());
  EXPECT_TRUE(box_action_running(**app));
  EXPECT_EQ(status(), "Reading your box's settings...");
  EXPECT_TRUE(is_visible(control(C::progress)));
  EXPECT_FALSE(IsWindowEnabled(control(C::save)));
  EXPECT_EQ(sent(kGetAp).size(), 1u);
  finish(20s);
  EXPECT_EQ(sent(kGetAp).size(), 2u);
  // The save's failure is never shown; the box's own document is.
  EXPECT_TRUE(said_at(status(), "Read at {}. Nothing changed yet.", clock)) << status();
  EXPECT_EQ(document(), served);
  EXPECT_FALSE((*app)->wifi_changed);
  EXPECT_EQ(dialog().text(C::name_box), "TMOBILE-xxxx");

  // Closed during a slow read, the dialog takes nothing in when the answer comes.
  box->add_fault(Fault::trickle(256, 300ms), kGetAp);
  click(control(C::refresh));
  EXPECT_EQ(status(), "Reading your box's settings...");
  EXPECT_FALSE(answer_question(IDYES, [&] { click(control(C::close)); }).asked);
  EXPECT_FALSE(dialog().visible());
  EXPECT_TRUE(pump_until([&] { return !(*app)->box_request.running; }, 20s));
  EXPECT_EQ(sent(kGetAp).size(), 3u);
  EXPECT_FALSE((*app)->wifi_doc);
  EXPECT_EQ(status(), "Reading your box's settings...");
  EXPECT_FALSE(is_visible(control(C::progress)));
}

// Answers the next question whose text is `text` with `answer`, recording that it came; looks
// again for a while when the question open is another one (it is answered first).
void answer_when_asked(std::string text, int answer, std::shared_ptr<bool> asked, int tries = 100) {
  during_next_modal_loop([text, answer, asked, tries] {
    HWND box = find_message_box();
    if (box && text_of(GetDlgItem(box, 0xFFFF)) == text) {
      *asked = true;
      click(GetDlgItem(box, answer));
    } else if (tries > 0) {
      answer_when_asked(text, answer, asked, tries - 1);
    }
  });
}

// The box refuses the save while the close question is open: the edits stay, and the
// unsaved-changes question comes instead of dropping them.
TEST_F(BoxSettings, ACloseQuestionAnsweredAfterARefusedSaveAsksAboutTheUnsavedEdits) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  type_text(control(C::name_box), "Renamed");
  box->add_fault(Fault::answer_after(1500ms, 400, "denied"), kSetAp);
  answer_question(IDYES, [&] { click(control(C::save)); });
  ASSERT_TRUE(box_action_running(**app));
  auto unsaved_asked = std::make_shared<bool>(false);
  const Question asked = answer_question(
      IDYES, [&] { click(control(C::close)); },
      [&] {
        // The refusal comes back while the question is open.
        EXPECT_TRUE(pump_until([&] { return !(*app)->box_request.running; }, 10s));
        answer_when_asked(kCloseQuestion, IDNO, unsaved_asked);
      });
  EXPECT_TRUE(pump_until([&] { return *unsaved_asked; }));
  EXPECT_EQ(asked.text,
            "Your Wi-Fi changes are on their way to your box, and closing won't take them back. "
            "Close without waiting for your box's answer?");
  EXPECT_TRUE(*unsaved_asked);
  EXPECT_TRUE(dialog().visible());
  EXPECT_TRUE((*app)->wifi_changed);
  EXPECT_EQ(dialog().text(C::name_box), "Renamed");
  EXPECT_EQ(status(), "Your box didn't take the Wi-Fi changes (answer 400: denied).");

  // A save taken while the question is open: its result shows, and nothing is asked more.
  box->add_fault(Fault::answer_after(1500ms, 200, "{}"), kSetAp);
  answer_question(IDYES, [&] { click(control(C::save)); });
  *unsaved_asked = false;
  answer_question(
      IDYES, [&] { click(control(C::close)); },
      [&] { EXPECT_TRUE(pump_until([&] { return !(*app)->box_request.running; }, 10s)); });
  EXPECT_TRUE(dialog().visible());
  EXPECT_FALSE((*app)->wifi_changed);
  EXPECT_TRUE(status().starts_with("Saved at ")) << status();
  EXPECT_FALSE(answer_question(IDYES, [&] { click(control(C::close)); }).asked);
  EXPECT_FALSE(dialog().visible());
}

// Closed during a stalled save and opened again: the read waits for the save. Closing then
// asks nothing about a save on its way (it is not this opening's), and when the read cannot
// start after the save's result (no password any more), the dialog stops looking busy.
TEST_F(BoxSettings, AfterADroppedSaveTheDialogNeverStaysBusy) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_NO_FATAL_FAILURE(open());
  type_text(control(C::name_box), "Renamed");
  box->add_fault(Fault::stall(), kSetAp);
  answer_question(IDYES, [&] { click(control(C::save)); });
  EXPECT_TRUE(answer_question(IDYES, [&] { click(control(C::close)); }).asked);
  click(main().control(MainControl::box_settings));
  ASSERT_TRUE(dialog().visible());
  EXPECT_TRUE(box_action_running(**app));
  EXPECT_FALSE(answer_question(IDYES, [&] { click(control(C::close)); }).asked);
  EXPECT_FALSE(dialog().visible());

  click(main().control(MainControl::box_settings));
  EXPECT_TRUE(is_visible(control(C::progress)));
  forget_router_password();
  EXPECT_TRUE(pump_until([&] { return !(*app)->box_request.running; }, 20s));
  pump();
  EXPECT_FALSE(box_action_running(**app));
  EXPECT_FALSE(is_visible(control(C::progress)));
  for (C on : {C::save, C::refresh, C::restart, C::radio_24})
    EXPECT_TRUE(IsWindowEnabled(control(on))) << static_cast<int>(on);
  EXPECT_EQ(status(),
            "T-Mobile Kestrin needs your router password first. Use Router password in the main "
            "window.");
}

// Workers whose notice could not be posted: their results wait in the slots and are taken at
// the next timer tick, so that neither a check nor the dialog's action stays running.
TEST_F(BoxSettings, AResultWhoseNoticeWasLostIsTakenAtTheNextTimerTick) {
  ASSERT_NO_FATAL_FAILURE(start(BoxModel::sercomm_g4se));
  ASSERT_TRUE(pump_until([&] { return !(*app)->watch.checking; }, 15s));
  (*app)->start_box_worker = [](BoxAction action, std::shared_ptr<BoxActionSlot> slot,
                                std::function<void()>) {
    return start_box_action_worker(std::move(action), std::move(slot), [] {});
  };
  (*app)->start_worker = [](CheckRequest request, std::shared_ptr<ResultSlot> slot,
                            std::function<void()>) {
    return start_check_worker(std::move(request), std::move(slot), [] {});
  };
  click(main().control(MainControl::box_settings));
  // Long enough for the read; no notice comes.
  pump_until([] { return false; }, 3s);
  EXPECT_TRUE(box_action_running(**app));
  // The check timer's tick takes the read's result (and starts a check).
  const std::string clock = clock_text();
  SendMessageW(main().hwnd(), WM_TIMER, kCheckTimerId, 0);
  EXPECT_FALSE(box_action_running(**app));
  EXPECT_TRUE(said_at(status(), "Read at {}. Nothing changed yet.", clock)) << status();
  EXPECT_FALSE(is_visible(control(C::progress)));
  ASSERT_TRUE((*app)->watch.checking);
  pump_until([] { return false; }, 3s);
  EXPECT_TRUE((*app)->watch.checking);
  // The confirmation timer's tick takes the check's result and starts no check of its own.
  SendMessageW(main().hwnd(), WM_TIMER, kRestartConfirmTimerId, 0);
  EXPECT_FALSE((*app)->watch.checking);
}

}  // namespace
}  // namespace kestrin::test
