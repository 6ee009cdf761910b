// AutoDetect over a library of the test's own (single slots replaced): the
// steps port by port, success, abort, nothing found, a library error, and
// the communication lock held by another process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "child_process.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/app/program.h"
#include "plenzo/shell/services.h"
#include "plenzo/app/window_state.h"

using namespace kv::host;

namespace plenzo::test {
namespace {

using namespace kv::ui;

// The fake library: the scanner answers on one port; a port can hang.
struct FakeLibrary {
  // The port last given to SetUpgradeCom; each SearchComPort call compares it against scanner_port
  // and hang_port to pick its outcome.
  int port = 0;          // SetUpgradeCom
  int scanner_port = 0;  // where a scanner answers
  int hang_port = 0;     // where the search neither fails nor finds
  // What GetError reports: set to 17, or to other_error when that is nonzero, by a search on a
  // silent port, and reset to 0 by ClearError.
  int error = 0;
  int connected = 0;
  // Set to 2 by a search on the scanner's port and counted down by IsConneted, so the connection
  // appears on the second poll after that search.
  int polls_to_connect = 0;
  int other_error = 0;   // answered instead of 17 on a silent port
  // A copy of the AutoDetect dialog's state taken at the start of each SearchComPort call, which
  // lets the tests check the progress bar and label step by step.
  std::vector<AutoDetectView> steps;  // the dialog as each search started
  std::vector<std::u16string> searched;
  std::vector<int> flags;
};
// The binding's slots get lambdas that capture nothing, so they reach the fake's state through
// this global.
FakeLibrary g_lib;

void install_fake() {
  // Resetting the whole struct gives each test fresh ports, counters and logs, whatever the
  // previous test left behind.
  g_lib = FakeLibrary{};
  auto& b = plenzo::scan_binding();
  // The comma expression stores the port and then returns 0.
  b.SetUpgradeCom = [](int n) { return g_lib.port = n, 0; };
  b.Check2DScanner = [] { return -2; };  // keep the bound library
  // Every search returns 0. The scanner's port leads to a connection after two polls; the hang
  // port sets neither error nor connection, so the search keeps waiting; any other port fails with
  // an error.
  b.SearchComPort = [](const char16_t* text, int flag) {
    g_lib.steps.push_back(auto_detect_view());
    g_lib.searched.push_back(text);
    g_lib.flags.push_back(flag);
    if (g_lib.port == g_lib.scanner_port)
      g_lib.polls_to_connect = 2;
    else if (g_lib.port != g_lib.hang_port)
      g_lib.error = g_lib.other_error ? g_lib.other_error : 17;
    return 0;
  };
  b.GetError = [] { return g_lib.error; };
  b.ClearError = [] { g_lib.error = 0; };
  b.IsConneted = [] {
    // Decrements only while positive. With polls_to_connect at 2, the first call leaves 1 and
    // returns 0; the second reaches 0, sets connected and returns 1.
    if (g_lib.polls_to_connect > 0 && --g_lib.polls_to_connect == 0) g_lib.connected = 1;
    return g_lib.connected;
  };
  // Leaving host link drops the fake connection, so the next operation has to connect again.
  b.ExitHostLinkMode = [] { return g_lib.connected = 0, 0; };
  b.IfEngine = [] { return 0; };
}

// The dialog's button, pressed as the user presses it.
void press_dialog_button() {
  // Clicks 10 pixels inside the corner of the AutoDetect dialog's single button, which reads Abort
  // while searching and Close afterwards.
  app_host().click(170 + 215 + 10, 195 + 115 + 10);
  pump();
}

void press_auto_detect() {
  app_host().click(688 + 10, 209 + 10);  // the page's AutoDetect button
  pump();
}

// Whether another process gets the communication lock now.
bool lock_is_free() {
  // The child process tries to take the lock and prints "1" when it gets it.
  ChildProcess other({std::string(KV_TEST_BIN_DIR) + "/plenzo_test_child", "lock"});
  return other.read_line() == "1";
}

class Detect : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    install_fake();
    // Turned off so the communication lock is enforced. TearDown turns it off again because the
    // last Detect test turns it on.
    current_program()->system().set_multi_instance(false);
  }
  void TearDown() override {
    // Closes a dialog that a failed test left open, so the next test starts without it.
    if (Instance* d = auto_detect_dialog()) send_message(d, d, DIALOG_CLOSE, 0, 10);
    current_program()->system().set_multi_instance(false);
    AppTest::TearDown();
  }
};

TEST_F(Detect, ThreePortsWithTheScannerOnTheThird) {
  link_ports({1, 2, 3});
  g_lib.scanner_port = 3;
  window_state().document_commands.request_document_command(9);
  pump();
  press_auto_detect();
  ASSERT_NE(auto_detect_dialog(), nullptr);
  // Ports 1 and 2 fail at once with 17, and port 3 connects on its second poll, so the search ends
  // well within this bound.
  pump(2000);
  ASSERT_EQ(g_lib.steps.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_lib.steps[i].bar_value, i);
    EXPECT_EQ(g_lib.steps[i].bar_max, 3);
    EXPECT_EQ(u8(g_lib.steps[i].label), "COM" + std::to_string(i + 1));
    EXPECT_EQ(g_lib.steps[i].user_value, i + 1);
    EXPECT_EQ(g_lib.flags[i], 0);  // no Upgrade button on the diagnostic page
  }
  AutoDetectView v = auto_detect_view();
  EXPECT_EQ(u8(v.label), "Searching successful as: COM3");
  EXPECT_EQ(v.bar_value, 1);
  EXPECT_EQ(v.bar_max, 1);
  EXPECT_EQ(u8(v.button), "Close");
  EXPECT_EQ(v.user_value, -2);
  EXPECT_FALSE(v.animation_shown);
  EXPECT_EQ(u8(get_port_text()), "COM3");
  // After a successful search the lock stays with this process.
  EXPECT_FALSE(lock_is_free());  // held until the next operation ends
  press_dialog_button();         // "Close" closes
  EXPECT_EQ(auto_detect_dialog(), nullptr);
  EXPECT_EQ(operation_page().buttons[7] != nullptr, true);
}

TEST_F(Detect, AbortDuringTheSecondPortEndsAbortedAndFreesTheLock) {
  link_ports({1, 2, 3});
  g_lib.scanner_port = 3;
  // The search on port 2 never ends by itself, so Abort is pressed while that step is running.
  g_lib.hang_port = 2;
  window_state().document_commands.request_document_command(9);
  pump();
  press_auto_detect();
  pump(300);
  ASSERT_EQ(g_lib.steps.size(), 2u);
  EXPECT_TRUE(auto_detect_view().animation_shown);
  press_dialog_button();  // "Abort"
  AutoDetectView v = auto_detect_view();
  EXPECT_EQ(u8(v.label), "Abort");
  EXPECT_EQ(v.user_value, -1);
  EXPECT_FALSE(v.button_enabled);
  EXPECT_NE(auto_detect_dialog(), nullptr);  // stays open
  // Abort gives up the lock at once, before the running step has finished.
  EXPECT_TRUE(lock_is_free());
  // Setting an error lets the hanging step return, and only then does the dialog show its final
  // abort text and an enabled Close button.
  g_lib.error = 17;  // the running step ends
  pump(100);
  v = auto_detect_view();
  EXPECT_EQ(u8(v.label), "Searching abort by user ...");
  EXPECT_EQ(u8(v.button), "Close");
  EXPECT_TRUE(v.button_enabled);
  EXPECT_EQ(g_lib.steps.size(), 2u);  // the third port was never tried
  press_dialog_button();
  EXPECT_EQ(auto_detect_dialog(), nullptr);
}

TEST_F(Detect, OnTheUpgradePageTheSearchAsksForUpgradeMode) {
  link_ports({1});
  g_lib.scanner_port = 1;
  // Page 7 with a firmware file is the upgrade page, whose searches pass flag 1 instead of 0.
  show_operation_page(7, u"/tmp/firmware.bin");
  pump();
  EXPECT_EQ(is_page_shown(3), 1);
  app_host().click(690 + 10, 240 + 10);  // AutoDetect sits lower on this page
  pump(500);
  ASSERT_EQ(g_lib.flags.size(), 1u);
  EXPECT_EQ(g_lib.flags[0], 1);
  EXPECT_EQ(u8(auto_detect_view().label), "Searching successful as: COM1");
}

// With no port listed, SearchComPort is never called and the dialog goes straight to its failed
// state.
TEST_F(Detect, NoPortFailsAtOnceAndReleasesTheLock) {
  link_ports({-1});  // the machine's own COM1 hidden
  window_state().document_commands.request_document_command(9);
  pump();
  press_auto_detect();
  pump(100);
  AutoDetectView v = auto_detect_view();
  EXPECT_EQ(u8(v.label), "Searching fail ...");
  EXPECT_EQ(v.bar_value, 1);
  EXPECT_EQ(v.bar_max, 1);
  EXPECT_EQ(u8(v.button), "Close");
  EXPECT_TRUE(g_lib.steps.empty());
  EXPECT_TRUE(lock_is_free());
  press_dialog_button();
  EXPECT_EQ(auto_detect_dialog(), nullptr);
}

TEST_F(Detect, ALibraryErrorEndsTheSearchAndCloseCloses) {
  link_ports({1, 2});
  // Port 1 answers 16 rather than 17, and this ends the whole search after its first step, with
  // the failure line on the page.
  g_lib.other_error = 16;
  window_state().document_commands.request_document_command(9);
  pump();
  press_auto_detect();
  pump(100);
  AutoDetectView v = auto_detect_view();
  EXPECT_EQ(u8(v.button), "Close");
  EXPECT_EQ(v.user_value, -2);
  EXPECT_EQ(g_lib.steps.size(), 1u);
  EXPECT_EQ(u8(operation_page().lines.back().text), "Failed to get information.\n");
  EXPECT_TRUE(lock_is_free());
  press_dialog_button();
  EXPECT_EQ(auto_detect_dialog(), nullptr);
}

TEST_F(Detect, AnotherProcessHoldingTheLockGetsError31UnlessMulti) {
  link_ports({1});
  window_state().document_commands.request_document_command(9);
  pump();
  // The child holds the lock while it lives; reading "1" confirms it has the lock before
  // AutoDetect is pressed.
  ChildProcess holder({std::string(KV_TEST_BIN_DIR) + "/plenzo_test_child", "lock"});
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(holder.read_line(), "1");
  press_auto_detect();
  EXPECT_EQ(auto_detect_dialog(), nullptr);
  DialogRecord* box = top_dialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(u8(box->title), "Error");
  EXPECT_EQ(u8(box->text),
            "\r\nWe does not support multi-communication to scanner device .\r\nPlease make sure there is no other "
            "dravelkit communicating with scanner device .\n");
  EXPECT_EQ(box->kind, kDialogError);
  send_message(dialog_layer(), dialog_layer(), 0, 0, 0);
  for (Instance* c = dialog_layer()->container->first_child; c; c = c->next)
    if (dialog_record(c) && is_visible(c)) send_message(c, c, DIALOG_SHOW, 0, 0);
  pump();
  // With multi-instance on, the same press opens the dialog even though the child still holds the
  // lock.
  current_program()->system().set_multi_instance(true);  // "MULTI!!"
  press_auto_detect();
  EXPECT_NE(auto_detect_dialog(), nullptr);
}

}  // namespace
}  // namespace plenzo::test

namespace plenzo::test {
namespace {

// g_info_answer is what get_MachineInfo returns; g_light_calls counts the calls to SplashLight.
int g_info_answer = 0, g_light_calls = 0;

class Diagnostic : public Detect {
 protected:
  void SetUp() override {
    Detect::SetUp();
    auto& b = plenzo::scan_binding();
    // Writes the fixed identification text and a terminator; out must hold at least 28 characters.
    b.get_MachineInfo = [](char16_t* out) {
      const std::u16string t = u"ZEVO KESTRAVON A334 1.00.05";
      t.copy(out, t.size());
      out[t.size()] = 0;
      return g_info_answer;
    };
    b.SplashLight = [](int, int) { return ++g_light_calls, 0; };
    g_light_calls = 0;
  }
  // Each entry is the line's style number followed by its text, for example "1Connecting ...\n".
  std::vector<std::string> texts() {
    std::vector<std::string> v;
    for (const StatusLine& l : operation_page().lines) v.push_back(std::to_string(l.style) + u8(l.text));
    return v;
  }
};

TEST_F(Diagnostic, GetInformationOnTheConnectionAutoDetectLeft) {
  link_ports({1});
  g_lib.connected = 1;
  window_state().document_commands.request_document_command(9);
  pump();
  // Each round closes the configuration page, reopens the diagnostic page and marks the fake
  // connected again, so both answers start from the same state.
  for (int answer : {0, 35}) {  // 35: older firmware, still a success
    close_configuration_page(1);
    window_state().document_commands.request_document_command(9);
    g_lib.connected = 1;
    g_info_answer = answer;
    app_host().click(76 + 20, 368 + 10);  // "Get Information"
    pump(50);
    EXPECT_EQ(texts(), (std::vector<std::string>{"1Connecting ...\n", "1Get Information: \n",
                                                  "0ZEVO KESTRAVON A334 1.00.05\n"}))
        << answer;
    EXPECT_FALSE(operation_page().cover_shown);
    // AutoDetect stays disabled while the connection made by Get Information is still up.
    EXPECT_EQ(button_record(operation_page().buttons[7])->disabled, 1);  // AutoDetect while connected
    EXPECT_TRUE(lock_is_free());
  }
}

TEST_F(Diagnostic, LightTestNeedsANewerFirmwareAndASearchThatFailsSays17) {
  link_ports({1});
  window_state().document_commands.request_document_command(9);
  g_lib.connected = 1;
  g_info_answer = 35;
  app_host().click(360 + 20, 368 + 10);  // "Light Test"
  pump(50);
  // An information answer of 35 makes the page refuse the light test, so SplashLight is never
  // called.
  EXPECT_EQ(g_light_calls, 0);
  ASSERT_GE(operation_page().lines.size(), 2u);
  EXPECT_EQ(u8(operation_page().lines.back().text),
            "Please upgrade the firmware to above 1.00.04 before using this function.\n");
  // Not connected: the search on the combo's port; a library that cannot start it says 17.
  close_configuration_page(1);
  window_state().document_commands.request_document_command(9);
  g_lib.connected = 0;
  // A SearchComPort returning -1 stands for a library that cannot start the search at all.
  plenzo::scan_binding().SearchComPort = [](const char16_t*, int) { return -1; };
  app_host().click(76 + 20, 368 + 10);
  pump(50);
  EXPECT_EQ(g_lib.port, 1);  // SetUpgradeCom got the combo's COM1
  EXPECT_EQ(u8(operation_page().lines.back().text),
            "Please ensure scanner is properly connected and \"Host Link\" bar code has been scanned.\n");
  EXPECT_FALSE(operation_page().cover_shown);
}

}  // namespace
}  // namespace plenzo::test
