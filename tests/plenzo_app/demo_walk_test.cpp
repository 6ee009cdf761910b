// The README's walk through the demo, in one session against the demo's
// scanner as scripts/demo.sh starts it (scripts/demo-scanner.sh), through the
// real scanner library: On-line Diagnostic, AutoDetect, Get Information,
// Read, a change, Write, Read again and Nulvo. The library's threads run in
// real time; the test pumps the window's timers and waits through the
// platform clock, bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_fixture.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/tree/tree_view.h"
#include "libplenzo/core/handlers/handlers.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "plenzo/app/config_page.h"
#include "plenzo/app/window_state.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/documents/documents.h"
#include "plenzo/page/page_commands.h"
#include "plenzo/page/tab_pages.h"
#include "plenzo/rules/setting_rows.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "sim_process.h"

namespace plenzo::test {
// A namespace of its own: the test files share one compilation.
namespace demo_walk {

using namespace kv::ui;

constexpr char kHostLinkText[] =
    "Please ensure scanner is properly connected and \"Host Link\" bar code has been scanned.\n";

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& l : v) s += "[" + l + "]";
  return s;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

// The shown text of the Host Interface setting.
std::u16string host_interface() {
  plenzo::BoundSettingRows rows;
  kv::scan::SettingCell* host = rows.row(rows.id_by_name(u"ID_HOSTINTERFACE"));
  return host ? std::u16string(host->display_text) : u"(no row)";
}

// The configuration list as the Nulvo sheet prints it: "tab: caption = value".
struct ListRecorder : kv::sheet::SheetListSink {
  std::string tab;
  std::vector<std::string> rows;
  void tab_title(std::u16string_view title) override { tab = u8(title); }
  void row(std::u16string_view caption, std::u16string_view value) override {
    rows.push_back(tab + ": " + u8(caption) + " = " + u8(value));
  }
};

class DemoWalk : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Sheets go to this test's folder, not the program folder.
    auto& hooks = window_state().configuration.sheet_flow.hooks();
    saved_sheet_path_ = hooks.sheet_path;
    hooks.sheet_path = [](char16_t* out, size_t capacity, const char16_t*) {
      const std::u16string path = kv::text::from_utf8(scratch() + "walk-sheet.rtf");
      const size_t n = std::min(path.size(), capacity - 1);
      path.copy(out, n);
      out[n] = 0;
      return out;
    };
  }
  void TearDown() override {
    close_dialogs();
    plenzo::clear_modified_flags();
    if (auto leave = plenzo::scan_binding().ExitHostLinkMode) leave();
    AppTest::TearDown();
    window_state().configuration.sheet_flow.hooks().sheet_path = saved_sheet_path_;
    sim_.reset();
    std::remove((scratch() + "walk-sheet.rtf").c_str());
  }

  // A button clicked where it is drawn, a little inside its corner.
  static void click(Instance* button) {
    ASSERT_NE(button, nullptr);
    int32_t wx = 0, wy = 0;
    for (Instance* i = button; i; i = i->parent ? i->parent->owner : nullptr) {
      int32_t x = 0, y = 0;
      get_position(i, &x, &y);
      wx += x;
      wy += y;
    }
    app_host().click(wx + 20, wy + 10);
    pump();
  }
  // The operation started by `button` runs until the cover goes.
  static void run_operation(Instance* button) {
    click(button);
    ASSERT_TRUE(pump_until([] { return !operation_page().cover_shown; })) << "the operation did not end";
  }
  // Read: the upload page, Upload, the configuration page from the scanner.
  void read_configuration() {
    window_state().document_commands.request_document_command(6);
    pump();
    // A change not saved: the box asks first; No goes on.
    if (DialogRecord* box = top_dialog(); box && u8(box->text) == u8(plenzo::kSaveChangesText)) {
      for (Instance* c = dialog_layer()->container->first_child; c; c = c->next)
        if (dialog_record(c) == box) send_message(c, c, DIALOG_CLOSE, 0, 1);
      pump();
    }
    ASSERT_EQ(operation_page().mode, 6);
    ASSERT_NO_FATAL_FAILURE(run_operation(operation_page().buttons[1]));  // "Upload"
    const std::vector<std::string> lines = status_lines();
    ASSERT_FALSE(has(lines, kHostLinkText)) << joined(lines);
    ASSERT_NE(configuration_page(), nullptr) << joined(lines);
  }
  // Picks a tree item of the configuration page, as a click on it does.
  static void pick(std::u16string_view text) {
    TreeView* tv = tree_view_of(category_tree());
    ASSERT_NE(tv, nullptr);
    for (TreeNode* n = tv->root->first_child; n; n = tree_next_preorder(n))
      if (text == n->text) {
        notify_listeners(tv->control, NT_TREE_SELECTED, reinterpret_cast<intptr_t>(n), 0);
        pump();
        return;
      }
    FAIL() << u8(text);
  }

  std::unique_ptr<kv::test::SimProcess> sim_;
  std::function<char16_t*(char16_t*, size_t, const char16_t*)> saved_sheet_path_;
};

TEST_F(DemoWalk, AutoDetectGetInformationReadChangeWriteReadAndNulvoInOneSession) {
  sim_ = kv::test::SimProcess::launched_by(KV_SOURCE_DIR "/scripts/demo-scanner.sh");
  ASSERT_TRUE(sim_->running());

  // Tools > On-line Diagnostic, AutoDetect: the scanner on COM7.
  window_state().document_commands.request_document_command(9);
  pump();
  ASSERT_EQ(operation_page().mode, 9);
  click(operation_page().buttons[7]);  // "AutoDetect"
  ASSERT_NE(auto_detect_dialog(), nullptr);
  ASSERT_TRUE(pump_until([] { return auto_detect_view().user_value == -2; })) << "the search did not end";
  EXPECT_EQ(u8(auto_detect_view().label), "Searching successful as: COM7");
  app_host().click(170 + 215 + 10, 195 + 115 + 10);  // "Close"
  pump();
  ASSERT_EQ(auto_detect_dialog(), nullptr);

  // Get Information on the connection AutoDetect left.
  ASSERT_NO_FATAL_FAILURE(run_operation(operation_page().buttons[3]));
  EXPECT_EQ(status_lines(),
            (std::vector<std::string>{"Connecting ...\n", "Get Information: \n", "ZEVO KESTRAVON A334 1.00.05\n"}));

  // Read: the A334's defaults (its image's host, not None), so Nulvo finds
  // nothing to program. The button's build is run without the click, which
  // would start the viewer had it found something.
  ASSERT_NO_FATAL_FAILURE(read_configuration());
  ASSERT_EQ(u8(host_interface()), "RS-232");
  auto& state = window_state().configuration;
  Instance* nulvo = find_child(configuration_page(), kNulvoButtonId);
  ASSERT_NE(nulvo, nullptr);
  EXPECT_EQ(button_record(nulvo)->disabled, 0);
  EXPECT_EQ(plenzo::run_nulvo_button(state.sheet_flow, state.services).kind,
            plenzo::NulvoButtonResult::kNothingChanged);

  // A change: another host on the Host Interface page.
  ASSERT_NO_FATAL_FAILURE(pick(u"Host Interface"));
  const std::vector<std::u16string> hosts = plenzo::host_page_rows();
  int usb = -1;
  for (size_t i = 0; i < hosts.size(); ++i)
    if (hosts[i] == u"USB Virtual COM") usb = static_cast<int>(i);
  ASSERT_GE(usb, 0);
  Instance* grid = page_grid(find_tab_panel(), 0);
  ASSERT_NE(grid, nullptr);
  notify_listeners(grid, NT_SELECTED, usb, 0);
  pump();
  ASSERT_EQ(u8(host_interface()), "USB Virtual COM");

  // Write: Apply, then Download on the download page.
  click(find_child(configuration_page(), 4));  // "Apply"
  ASSERT_EQ(operation_page().mode, 8);
  ASSERT_NO_FATAL_FAILURE(run_operation(operation_page().buttons[0]));  // "Download"
  std::vector<std::string> lines = status_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Finish.\n") << joined(lines);

  // Read again: the scanner kept the change, and Nulvo programs exactly it.
  ASSERT_NO_FATAL_FAILURE(read_configuration());
  EXPECT_EQ(u8(host_interface()), "USB Virtual COM");
  EXPECT_EQ(plenzo::run_nulvo_button(state.sheet_flow, state.services).kind,
            plenzo::NulvoButtonResult::kStartViewer);
  ListRecorder listed;
  ASSERT_EQ(plenzo::walk_sheet_configuration_list(state.services, listed), 0);
  EXPECT_EQ(listed.rows, (std::vector<std::string>{"Host Interface: Host Interface = USB Virtual COM"}));

  // The scanner left host link after each operation and took the code again.
  std::vector<std::string> reply;
  ASSERT_TRUE(sim_->command("device-show", reply));
  EXPECT_TRUE(has(reply, "host-link on")) << joined(reply);
  EXPECT_FALSE(has(reply, "host-link-exits 0")) << joined(reply);
}

}  // namespace demo_walk
}  // namespace plenzo::test
