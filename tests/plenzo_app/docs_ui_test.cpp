// The device operations and the document commands through the window: the
// page's buttons, the cover over the window, the conflict-choice dialog and
// the file browser dialog, driven by clicks over the headless host.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tree/tree_view.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/app/app_views.h"
#include "plenzo/app/window_state.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/device/error_texts.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/documents/documents.h"
#include "plenzo/handlers/ui/grid_handler_view.h"
#include "plenzo/shell/services.h"
#include "plenzo/values/setting_values.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/private_folder.h"
#include "platform/text.h"
#include "platform/user_lock.h"
#include "other_user.h"
#include "private_root.h"
#include "scoped_env.h"
#include "sim_process.h"

using namespace kv::host;

namespace fs = std::filesystem;

namespace plenzo::test {
namespace {

using namespace kv::ui;

int channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

// White at alpha 105 over a colour.
int covered(int c) { return c + ((255 - c) * 105 + 127) / 255; }

bool has(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

// Each case leaves no dialog behind, each cancelled.
class DocsWindow : public AppTest {
 protected:
  void TearDown() override {
    for (Instance* c = dialog_layer()->container->first_child; c; c = c->next)
      if (dialog_record(c) && is_visible(c)) send_message(c, c, DIALOG_CLOSE, 0, 2);
    pump();
    plenzo::clear_modified_flags();
    AppTest::TearDown();
  }
};

TEST_F(DocsWindow, UploadFromTheSimulatorUnderTheCover) {
  kv::test::SimProcess sim({"--vendor", "ZEVO", "--id", "KESTRAVON A334", "--firmware", "KV2-1.00-1.00.05"}, 7);
  ASSERT_TRUE(sim.running());
  window_state().document_commands.request_document_command(6);
  pump();
  OperationPage& page = operation_page();
  ASSERT_EQ(page.mode, 6);
  // The combo lists the simulator's port alone.
  int32_t index = -1;
  send_message(page.port_combo, page.port_combo, COMBO_SELECT_TEXT, reinterpret_cast<intptr_t>(u"COM7"),
               reinterpret_cast<intptr_t>(&index));
  ASSERT_EQ(u8(get_port_text()), "COM7");

  const int px = 300, py = 200;
  const uint32_t before = app_host().pixel(px, py);
  app_host().click(688 + 10, 176 + 10);  // "Upload"
  pump();
  ASSERT_TRUE(page.cover_shown);
  const uint32_t under = app_host().pixel(px, py);
  for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(under, shift), covered(channel(before, shift)), 1) << shift;
  EXPECT_EQ(covered(0), 105);  // so black reads (105, 105, 105)
  // Clicks under the cover reach nothing.
  app_host().click(688 + 10, 209 + 10);  // "Abort"
  pump();
  EXPECT_EQ(page.mode, 6);

  std::vector<std::string> seen;
  ASSERT_TRUE(pump_until([&] {
    if (!page.lines.empty()) seen = status_lines();
    return !page.cover_shown;
  }));
  EXPECT_TRUE(has(seen, "Connecting ...\n"));
  EXPECT_TRUE(has(seen, "Get Information: \n"));
  EXPECT_TRUE(has(seen, "ZEVO KESTRAVON A334 1.00.05\n"));
  EXPECT_EQ(u8(configuration_page_title()), " A334 1.00.05");
  EXPECT_EQ(page.mode, 0);  // the operation page went for the configuration
  EXPECT_EQ(acquire_comm_lock(), 1);  // free again
  release_comm_lock();
}

// The communication lock as another plenzo of the user holds it.
struct OtherLock {
  kv::user_lock::Hold hold;
  OtherLock() { kv::user_lock::try_take("ZevoCommLock", &hold); }
};

TEST_F(DocsWindow, ALockHeldElsewhereSaysSoWithoutTheCover) {
  kv::test::SimProcess sim({"--vendor", "ZEVO", "--id", "KESTRAVON A334", "--firmware", "KV2-1.00-1.00.05"}, 7);
  window_state().document_commands.request_document_command(6);
  pump();
  OperationPage& page = operation_page();
  {
    OtherLock other;
    ASSERT_TRUE(other.hold.held());
    app_host().click(688 + 10, 176 + 10);  // "Upload"
    pump(1000);
  }
  EXPECT_TRUE(sim.host_frames().empty());
  EXPECT_FALSE(page.cover_shown);
  const std::vector<std::string> lines = status_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Error : ");
  EXPECT_EQ(lines.back(), u8(plenzo::error_code_text(31)) + "\n");
}

// Another local user does what it can against the lock: binds the abstract
// names a lock of old was known by and the name of this user's lock, and
// holds a lock of that name of its own. The user's upload goes ahead all the
// same.
TEST_F(DocsWindow, AnotherUserCannotBlockAnOperation) {
  if (!kv::test::can_switch_user()) GTEST_SKIP() << "needs root to act as another user";
  std::string theirs = (fs::temp_directory_path() / "kv-theirs-XXXXXX").string();
  ASSERT_NE(::mkdtemp(theirs.data()), nullptr);
  ASSERT_EQ(::chown(theirs.c_str(), kv::test::kOtherUid, kv::test::kOtherUid), 0);
  const fs::path their_runtime = kv::test::make_runtime_folder(theirs, kv::test::kOtherUid);
  ASSERT_EQ(::chown(their_runtime.c_str(), kv::test::kOtherUid, kv::test::kOtherUid), 0);
  const std::string mine = "ZevoCommLock" + std::to_string(::getuid());
  const std::string my_name = kv::private_folder::abstract_name("ZevoCommLock");
  kv::test::OtherUser other(kv::test::kOtherUid, [&](const kv::test::OtherUser::Child& c) {
    for (const std::string& name : {mine, "ZevoCommLock" + std::to_string(::getuid()), my_name}) {
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path + 1, name.data(), name.size());
      if (::bind(s, reinterpret_cast<sockaddr*>(&addr),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0)
        ::listen(s, 8);
    }
    ::setenv(kv::test::kPrivateRootVariable, theirs.c_str(), 1);
    kv::user_lock::Hold hold;
    if (kv::user_lock::try_take("ZevoCommLock", &hold) != kv::user_lock::Take::Held) return 1;
    c.ready();
    c.wait_go();
    return 0;
  });
  ASSERT_TRUE(other.wait_ready()) << "status " << other.wait();

  kv::test::SimProcess sim({"--vendor", "ZEVO", "--id", "KESTRAVON A334", "--firmware", "KV2-1.00-1.00.05"}, 7);
  ASSERT_TRUE(sim.running());
  window_state().document_commands.request_document_command(6);
  pump();
  OperationPage& page = operation_page();
  int32_t index = -1;
  send_message(page.port_combo, page.port_combo, COMBO_SELECT_TEXT, reinterpret_cast<intptr_t>(u"COM7"),
               reinterpret_cast<intptr_t>(&index));
  app_host().click(688 + 10, 176 + 10);  // "Upload"
  pump();
  EXPECT_TRUE(page.cover_shown) << "the operation started";
  ASSERT_TRUE(pump_until([&] { return !page.cover_shown; }));
  EXPECT_FALSE(sim.host_frames().empty());
  EXPECT_FALSE(has(status_lines(), u8(plenzo::error_code_text(31)) + "\n"));
  other.go();
  EXPECT_EQ(other.wait(), 0);
  fs::remove_all(theirs);
}

// A scripted library for the download: connected, every poll answers the
// conflict until the choice is made, then the transfer is done.
int g_error = 0, g_choice = -1, g_dates = 0;

// Starts the download of a file over that library; the conflict dialog once
// it shows, or null.
Instance* start_conflicting_download() {
  auto& b = plenzo::scan_binding();
  g_error = 36, g_choice = -1, g_dates = 0;
  b.IsConneted = [] { return 1; };
  b.get_MachineInfo = [](char16_t* info) {
    const std::u16string t = u"ZEVO KESTRAVON A334 1.00.05";
    std::copy(t.begin(), t.end(), info);
    info[t.size()] = 0;
    return 0;
  };
  b.DownloadConfFile = [](const char16_t*) { return 0; };
  b.GetError = [] { return g_error; };
  b.ClearError = [] {};
  b.ResetUploadProgress = [] {};
  b.GetUploadProgress = [] { return 99999999; };
  b.SetParamConflictChoice = [](int c) {
    g_choice = c;
    g_error = 0;
  };
  b.KVNSetDateTime = [](int, int, int, int, int, int) { return ++g_dates, 0; };
  b.ExitHostLinkMode = [] { return 0; };
  const std::string conf = scratch() + "Send.conf";
  std::ofstream(conf) << "x";
  show_operation_page(8, kv::text::from_utf8(conf).c_str());
  pump();
  app_host().click(688 + 10, 176 + 10);  // "Download"
  return pump_until([] { return conflict_choice_dialog() != nullptr; }) ? conflict_choice_dialog() : nullptr;
}

// OK answers the dialog; the download then finishes.
bool answer_conflict(Instance* dialog) {
  send_message(dialog, dialog, DIALOG_CLOSE, reinterpret_cast<intptr_t>(find_child(dialog, 1010)), 0);
  return pump_until([] { return !operation_page().cover_shown; });
}

TEST_F(DocsWindow, DownloadConflictAsksOnceInItsDialog) {
  Instance* dialog = start_conflicting_download();
  ASSERT_NE(dialog, nullptr);
  OperationPage& page = operation_page();
  pump(1000);  // 36 on every poll meanwhile: still the one dialog
  int dialogs = 0;
  for (Instance* c = dialog_layer()->container->first_child; c; c = c->next)
    if (dialog_record(c) && is_visible(c)) ++dialogs;
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(conflict_choice_dialog(), dialog);
  app_host().save_png(std::string(KV_TEST_OUT_DIR) + "/conflict_choice.png");
  // The dialog lies at (250, 165); its second choice 33 below the first.
  int32_t x = 0, y = 0;
  get_position(dialog, &x, &y);
  EXPECT_EQ(x, 250);
  EXPECT_EQ(y, 165);
  app_host().click(250 + 64 + 6, 165 + 53 + 33 + 6);
  pump();
  EXPECT_EQ(radio_get_selection(find_child(dialog, 1000)), 1);
  EXPECT_EQ(is_checked(find_child(dialog, 1001)), 1);  // checked at first
  ASSERT_TRUE(answer_conflict(dialog));
  EXPECT_EQ(g_choice, 0x81);
  EXPECT_EQ(conflict_choice_dialog(), nullptr);
  EXPECT_EQ(status_lines().back(), "Finish.\n");
  EXPECT_EQ(page.bar_value, 100);
  EXPECT_EQ(page.bar_max, 100);
}

// "Remember the choice" while the data folder is not the user's alone (one
// open to all in a shared folder): the library can keep nothing there, and
// the page's log says so; a choice for this download alone says nothing.
TEST_F(DocsWindow, AChoiceThatCannotBeRememberedIsToldInTheLog) {
  const std::string shared = scratch() + "shared";
  fs::create_directories(shared + "/ZEVO");
  ASSERT_EQ(::chmod((shared + "/ZEVO").c_str(), 0777), 0);
  kv::test::ScopedEnv data_home("XDG_DATA_HOME", shared);
  Instance* dialog = start_conflicting_download();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(answer_conflict(dialog));
  EXPECT_EQ(g_choice, 0x80);
  std::vector<std::string> lines = status_lines();
  const auto told = std::find(lines.begin(), lines.end(), "Choice not remembered: ");
  ASSERT_NE(told, lines.end());
  ASSERT_NE(told + 1, lines.end());
  EXPECT_EQ(told[1], shared + "/ZEVO cannot be used.\n");
  EXPECT_EQ(lines.back(), "Finish.\n");
  app_host().save_png(std::string(KV_TEST_OUT_DIR) + "/choice_not_remembered.png");

  dialog = start_conflicting_download();
  ASSERT_NE(dialog, nullptr);
  app_host().click(250 + 64 + 6, 165 + 130 + 6);  // the check box off
  pump();
  ASSERT_TRUE(answer_conflict(dialog));
  EXPECT_EQ(g_choice, 0);
  lines = status_lines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Choice not remembered: "), lines.end());
  fs::remove_all(shared);
}

// The check box's label is blanks and its caption is in the dialog's
// picture: the focus frame a click shows goes round the caption's ink, so
// none of its lines crosses it.
TEST_F(DocsWindow, TheConflictCheckBoxFrameGoesRoundItsCaption) {
  Instance* dialog = start_conflicting_download();
  ASSERT_NE(dialog, nullptr);
  Instance* check = find_child(dialog, 1001);
  app_host().click(250 + 64 + 6, 165 + 130 + 6);
  pump();
  EXPECT_EQ(is_checked(check), 0);
  const ButtonRecord* r = button_record(check);
  ASSERT_TRUE(is_visible(r->focus));
  // The frame's lines in the picture's pixels: at x0 and x0 + 2 hw, y0 and
  // y0 + 2 hh (four pieces of half its size).
  int32_t fx = 0, fy = 0;
  get_position(r->focus, &fx, &fy);
  const int x0 = 64 + fx, y0 = 130 + fy;
  const int x1 = x0 + 2 * ((r->focus_width + 1) / 2), y1 = y0 + 2 * ((r->focus_height + 1) / 2);
  int w = 0, h = 0;
  const std::vector<uint8_t> px = read_rgba(kBin / "img/pl_conflict_choice.png", &w, &h);
  ASSERT_FALSE(px.empty());
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = y0 - 8; y <= y1 + 8; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const uint8_t* p = &px[(size_t(y) * w + x) * 4];
      if (p[0] == 246 && p[1] == 248 && p[2] == 251) continue;  // the paper
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_GE(right, 0) << "no caption beside the box";
  EXPECT_GT(left, x0);
  EXPECT_LT(right, x1);
  EXPECT_GT(top, y0);
  EXPECT_LT(bottom, y1);
  ASSERT_TRUE(answer_conflict(dialog));
  EXPECT_EQ(g_choice, 0);
}

// The browser's files, in the documents folder it opens.
struct BrowserFolder {
  std::string folder;
  BrowserFolder() {
    const std::string home = scratch() + "home";
    fs::create_directories(home + "/Documents");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("KESTRAVON_DRIVES", ("C=" + scratch()).c_str(), 1);
    window_state().document_commands.drop_file_browser();
    folder = kv::text::to_utf8(plenzo::documents_browser_folder());
  }
  void file(const std::string& name, const std::string& text = "x") { std::ofstream(folder + name) << text; }
};

std::string cell_text(Instance* grid, int row, int column) {
  const intptr_t r = send_message(grid, grid, GRID_GET_ROW, row, 0);
  const auto* t = reinterpret_cast<const char16_t*>(send_message(grid, grid, GRID_GET_CELL_TEXT, r, column));
  return t ? u8(t) : std::string();
}

std::string name_field(Instance* dialog) {
  char16_t buffer[512] = {};
  Instance* name = find_child(dialog, kBrowserNameId);
  send_message(name, name, TEXTEDIT_GET_TEXT, reinterpret_cast<intptr_t>(buffer), 511);
  return u8(buffer);
}

TEST_F(DocsWindow, TheBrowserListsChoosesAndOpensTheRealName) {
  BrowserFolder f;
  ASSERT_FALSE(f.folder.empty());
  for (const char* n : {"A.conf", "b.CONF", "c.txt"}) f.file(n);
  window_state().document_commands.request_document_command(8);  // download: the open browser over .conf files
  pump();
  Instance* dialog = file_browser_dialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(is_visible(dialog));
  Instance* list = find_child(dialog, kBrowserListId);
  ASSERT_NE(window_state().document_commands.file_browser(), nullptr);
  ASSERT_EQ(send_message(list, list, GRID_GET_ROW_COUNT, 0, 0), 2);
  std::vector<std::string> shown = {cell_text(list, 0, 0), cell_text(list, 1, 0)};
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"A.CONF", "b.CONF"}));
  EXPECT_EQ(cell_text(list, 0, 2), "Unknown Format");
  // The tree: the drive and, opened down to it, the documents folder.
  TreeView* tv = tree_view_of(find_child(dialog, kBrowserTreeId));
  ASSERT_NE(tv, nullptr);
  ASSERT_NE(tv->root->first_child, nullptr);
  EXPECT_EQ(u8(tv->root->first_child->text), "C:");
  TreeNode* documents = tree_get_selection(find_child(dialog, kBrowserTreeId));
  ASSERT_NE(documents, nullptr);
  EXPECT_EQ(u8(documents->text), "Kestravon Dravelkit");
  app_host().save_png(std::string(KV_TEST_OUT_DIR) + "/file_browser.png");
  // However deep the folder lies, the tree shows its whole name, and the
  // name field says what it is for.
  {
    ASSERT_NE(documents->text_object, nullptr);
    const char16_t* shown_text = nullptr;
    int32_t length = 0;
    get_text(text_field_of(documents->text_object), &shown_text, &length);
    EXPECT_EQ(u8(std::u16string_view(shown_text, size_t(length))), "Kestravon Dravelkit");
    EXPECT_LE(documents->x_end - tv->h_offset, tv->view_width);
    EXPECT_GE(documents->x_start - tv->h_offset, 0);
    Instance* label = find_child(dialog, kBrowserNameLabelId);
    ASSERT_NE(label, nullptr);
    get_text(text_field_of(label), &shown_text, &length);
    EXPECT_EQ(u8(std::u16string_view(shown_text, size_t(length))), "File name:");
    int32_t label_w = 0, label_h = 0;
    get_text_field_size(text_field_of(label), &label_w, &label_h);
    EXPECT_LE(instance_screen_x(label) + label_w, instance_screen_x(find_child(dialog, kBrowserNameId)));
  }
  // What the user sees: no icon over the tree (a dialog's kind puts it at
  // id 60), and the chosen folder's text on a background of its own, apart
  // from the colour the tree stands on left of the row's text.
  EXPECT_EQ(find_child(dialog, 60), nullptr);
  {
    const int x0 = instance_screen_x(documents->text_object), y0 = instance_screen_y(documents->text_object);
    const uint32_t beside = app_host().pixel(x0 - 2, y0 + documents->text_height / 2);
    int same = 0, all = 0;
    for (int y = y0 + 1; y < y0 + documents->text_height - 1; ++y)
      for (int x = x0 + 1; x < x0 + documents->text_width - 1; ++x, ++all) same += app_host().pixel(x, y) == beside;
    EXPECT_LT(same * 2, all) << "the chosen folder looks like the tree around it";
  }

  // Choosing the row puts the real name in the name field; OK opens it.
  const int row = cell_text(list, 0, 0) == "A.CONF" ? 0 : 1;
  send_message(list, list, GRID_SELECT_ROW, row, 0);
  pump();
  EXPECT_EQ(name_field(dialog), "A.conf");
  send_message(dialog, dialog, DIALOG_CLOSE, 0, 0);  // OK
  pump();
  OperationPage& page = operation_page();
  EXPECT_EQ(page.mode, 8);
  EXPECT_EQ(u8(page.operation_file), f.folder + "A.conf");
  EXPECT_EQ(u8(window_state().operation_flow.operation_file()), f.folder + "A.conf");
}

TEST_F(DocsWindow, TheTreeOpensFoldersLazilyAndListsTheChosenOne) {
  BrowserFolder f;
  fs::create_directories(f.folder + "sub/deeper");
  f.file("sub/in.conf");
  window_state().document_commands.request_document_command(8);
  pump();
  Instance* dialog = file_browser_dialog();
  ASSERT_NE(dialog, nullptr);
  TreeView* tv = tree_view_of(find_child(dialog, kBrowserTreeId));
  TreeNode* documents = tree_get_selection(find_child(dialog, kBrowserTreeId));
  ASSERT_NE(documents, nullptr);
  // The opened folder's subfolders are there; theirs come when one is opened.
  TreeNode* sub = documents->first_child;
  while (sub && u8(sub->text) != "sub") sub = sub->next;
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->first_child, nullptr);
  tree_expand(tv, TREE_EXPAND, sub, 1);
  pump();
  ASSERT_NE(sub->first_child, nullptr);
  EXPECT_EQ(u8(sub->first_child->text), "deeper");
  ASSERT_NE(sub->text_object, nullptr);  // on screen
  app_host().click(instance_screen_x(sub->text_object) + 3, instance_screen_y(sub->text_object) + 5);
  pump();
  Instance* list = find_child(dialog, kBrowserListId);
  ASSERT_EQ(send_message(list, list, GRID_GET_ROW_COUNT, 0, 0), 1);
  EXPECT_EQ(cell_text(list, 0, 0), "in.CONF");
  // A folder made meanwhile comes with Refresh.
  fs::create_directories(f.folder + "sub2");
  Instance* refresh = find_child(dialog, kBrowserRefreshId);
  int32_t x = 0, y = 0;
  get_position(refresh, &x, &y);
  int32_t dx = 0, dy = 0;
  get_position(dialog, &dx, &dy);
  app_host().click(dx + x + 10, dy + y + 10);
  pump();
  tv = tree_view_of(find_child(dialog, kBrowserTreeId));
  std::vector<std::string> names;
  for (TreeNode* n = tv->root->first_child; n; n = tree_next_preorder(n)) names.push_back(u8(n->text));
  EXPECT_NE(std::find(names.begin(), names.end(), "sub2"), names.end());
}

TEST_F(DocsWindow, CancelKeepsThePageAndAWrongTypeSaysSo) {
  BrowserFolder f;
  f.file("x.cfg");
  window_state().document_commands.request_document_command(9);
  pump();
  window_state().document_commands.request_document_command(8);
  pump();
  Instance* dialog = file_browser_dialog();
  ASSERT_NE(dialog, nullptr);
  send_message(dialog, dialog, DIALOG_CLOSE, 0, 2);  // Cancel
  pump();
  EXPECT_EQ(operation_page().mode, 9);
  EXPECT_FALSE(file_browser_dialog() && is_visible(file_browser_dialog()));

  window_state().document_commands.request_document_command(8);
  pump();
  dialog = file_browser_dialog();
  ASSERT_NE(dialog, nullptr);
  Instance* name = find_child(dialog, kBrowserNameId);
  send_message(name, name, TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"x.cfg"), 0);
  send_message(dialog, dialog, DIALOG_CLOSE, 0, 0);  // OK
  pump();
  // The error box over the browser.
  Instance* last = nullptr;
  for (Instance* c = dialog_layer()->container->first_child; c; c = c->next)
    if (dialog_record(c) && is_visible(c) && c != file_browser_dialog()) last = c;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(u8(dialog_record(last)->text), "Invalid file format.\n");
  EXPECT_EQ(u8(dialog_record(last)->title), "Error");
  send_message(last, last, DIALOG_CLOSE, 0, 0);
  pump();
  if (Instance* d = file_browser_dialog()) send_message(d, d, DIALOG_CLOSE, 0, 2);
  pump();
}

// The last visible dialog of the dialog layer.
Instance* top_box() {
  Instance* last = nullptr;
  for (Instance* d = dialog_layer()->container->first_child; d; d = d->next)
    if (dialog_record(d) && is_visible(d)) last = d;
  return last;
}

TEST_F(DocsWindow, AChangeAsksBeforeAnotherPageAndCancelOrEscapeStays) {
  window_state().document_commands.request_document_command(9);
  pump();
  kv::scan::SettingCell* rows = plenzo::scan_tables().settings;
  ASSERT_NE(rows, nullptr);
  rows[0].modified_flag = 1;
  struct Case {
    intptr_t button;  // the box's value: 0 Yes, 1 No, 2 Cancel; -1 the Escape key
    int32_t mode;     // the page afterwards
  } cases[] = {{2, 9}, {-1, 9}, {1, 6}};
  for (const Case& c : cases) {
    window_state().document_commands.request_document_command(6);
    pump();
    Instance* box = top_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(u8(dialog_record(box)->text), u8(plenzo::kSaveChangesText));
    EXPECT_EQ(u8(dialog_record(box)->title), "Warning");
    EXPECT_EQ(dialog_record(box)->kind, kDialogYesNoCancel);
    if (c.button < 0) {
      app_host().key_down(kv::keys::VK_ESCAPE);
      app_host().key_up(kv::keys::VK_ESCAPE);
    } else {
      send_message(box, box, DIALOG_CLOSE, 0, c.button);
    }
    pump();
    EXPECT_EQ(top_box(), nullptr) << c.button;
    EXPECT_EQ(operation_page().mode, c.mode) << c.button;
    EXPECT_EQ(window_state().document_commands.state().pending, -1);
  }
  rows[0].modified_flag = 0;
}

TEST_F(DocsWindow, TheConfigurationModeDialogGivesTheChoice) {
  int chosen = -1;
  window_state().document_commands.view().show_configuration_mode_dialog([&](int choice) { chosen = choice; });
  pump();
  Instance* d = configuration_mode_dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(window_state().document_commands.view().configuration_mode_dialog_open());
  int32_t x = 0, y = 0;
  get_position(d, &x, &y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 165);
  app_host().click(200 + 34 + 6, 165 + 63 + 78 + 6);  // the second choice
  pump();
  send_message(d, d, DIALOG_CLOSE, reinterpret_cast<intptr_t>(find_child(d, 1010)), 0);
  pump();
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(configuration_mode_dialog(), nullptr);
}

TEST_F(DocsWindow, AboutAndHelpAreBoxesOfTheTexts) {
  const struct {
    int32_t tool;
    std::u16string text, title;
  } cases[] = {{0x5706, plenzo::about_text(), u"  About"}, {0x5707, plenzo::help_text(), plenzo::kHelpTitle}};
  for (const auto& c : cases) {
    int32_t x = 0, y = 0;
    get_position(tool_sprite(c.tool), &x, &y);
    app_host().click(x + 5, 80);
    pump();
    Instance* last = nullptr;
    for (Instance* d = dialog_layer()->container->first_child; d; d = d->next)
      if (dialog_record(d) && is_visible(d)) last = d;
    ASSERT_NE(last, nullptr) << u8(c.title);
    EXPECT_EQ(u8(dialog_record(last)->text), u8(c.text.substr(0, kDialogTextUnits - 1)));
    EXPECT_EQ(u8(dialog_record(last)->title), u8(c.title));
    send_message(last, last, DIALOG_CLOSE, 0, 0);
    pump();
  }
}

// The keyboard layout's "User Define": the browser lists the layout files,
// the pick goes to set_Layout, whose refusal shows as an error; an empty name
// keeps the browser and a cancel calls nothing.
std::vector<std::u16string> g_layouts;
int32_t g_layout_answer = 0;

TEST_F(DocsWindow, TheLayoutBrowserListsLayoutFilesAndSetsTheChosenOne) {
  BrowserFolder f;
  f.file("us.kbl", std::string(128, 'k'));
  f.file("A.conf");
  g_layouts.clear();
  g_layout_answer = 0;
  plenzo::scan_binding().set_Layout = [](const char16_t* path) {
    g_layouts.emplace_back(path);
    return g_layout_answer;
  };
  auto open_browser = [] {
    plenzo::GridHandlerView(nullptr, nullptr).open_layout_browser();
    pump();
    return file_browser_dialog();
  };
  Instance* dialog = open_browser();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(is_visible(dialog));
  Instance* list = find_child(dialog, kBrowserListId);
  ASSERT_EQ(send_message(list, list, GRID_GET_ROW_COUNT, 0, 0), 1);
  EXPECT_EQ(cell_text(list, 0, 0), "us.KBL");
  EXPECT_EQ(cell_text(list, 0, 2), "Layout File");
  app_host().save_png(std::string(KV_TEST_OUT_DIR) + "/layout_browser.png");
  send_message(list, list, GRID_SELECT_ROW, 0, 0);
  pump();
  send_message(dialog, dialog, DIALOG_CLOSE, 0, 0);  // OK
  pump();
  ASSERT_EQ(g_layouts.size(), 1u);
  EXPECT_EQ(u8(g_layouts[0]), f.folder + "us.kbl");
  EXPECT_FALSE(is_visible(dialog));
  EXPECT_EQ(top_box(), nullptr);

  // The library refuses the file: its code's text, and the browser closes.
  g_layout_answer = 5;
  dialog = open_browser();
  send_message(list, list, GRID_SELECT_ROW, 0, 0);
  send_message(dialog, dialog, DIALOG_CLOSE, 0, 0);
  pump();
  ASSERT_EQ(g_layouts.size(), 2u);
  EXPECT_FALSE(is_visible(dialog));
  Instance* box = top_box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(u8(dialog_record(box)->text), "Invalid file format.\n");
  send_message(box, box, DIALOG_CLOSE, 0, 0);
  pump();

  // No name: the same error, and the browser stays for another try.
  dialog = open_browser();
  Instance* name = find_child(dialog, kBrowserNameId);
  send_message(name, name, TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u""), 0);
  send_message(dialog, dialog, DIALOG_CLOSE, 0, 0);
  pump();
  EXPECT_EQ(g_layouts.size(), 2u);
  EXPECT_TRUE(is_visible(dialog));
  box = top_box();
  ASSERT_NE(box, dialog);
  send_message(box, box, DIALOG_CLOSE, 0, 0);
  pump();
  // Cancel: nothing more reaches the library.
  send_message(dialog, dialog, DIALOG_CLOSE, 0, 2);
  pump();
  EXPECT_FALSE(is_visible(dialog));
  EXPECT_EQ(g_layouts.size(), 2u);
}

}  // namespace
}  // namespace plenzo::test
