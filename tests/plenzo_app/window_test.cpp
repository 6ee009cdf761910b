// The main window over the headless host: where start-up put it, what it
// shows, the tool bar, the command-line flags, the operation page's modes,
// its error texts and the commands of the menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/menulist/menu_list.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/skin/skin.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/documents/documents.h"
#include "plenzo/app/program.h"
#include "plenzo/shell/services.h"
#include "plenzo/shell/shell.h"
#include "plenzo/app/window_state.h"

using namespace kv::host;

namespace plenzo::test {
namespace {

using namespace kv::ui;

uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

Point position(Instance* i) {
  int32_t x = 0, y = 0;
  get_position(i, &x, &y);
  return {x, y};
}

using Window = AppTest;

TEST_F(Window, StartUpCentresTheTitledWindowWithItsCornersCut) {
  const HeadlessHost::Window w = app_host().window();
  EXPECT_TRUE(w.shown);
  EXPECT_EQ(u8(w.title), "Kestravon Dravelkit");  // the map's title
  EXPECT_EQ(w.client.left, 101);
  EXPECT_EQ(w.client.top, 79);
  EXPECT_EQ(w.client.right - w.client.left, 822);
  EXPECT_EQ(w.client.bottom - w.client.top, 610);
  EXPECT_EQ(w.cut.size(), 16u);
  EXPECT_EQ(character_def_answer(), 0);
  EXPECT_EQ(startup_config_status(), 0);
  // The background picture's title bar under the corner.
  EXPECT_EQ(app_host().pixel(4, 4), rgb(40, 70, 110));
}

TEST_F(Window, ToolBarSitsByThePictureWidthsAndLightsInPlaceUnderTheMouse) {
  const int32_t w1 = picture_class_width(0x5701), w8 = picture_class_width(0x5708);
  ASSERT_GT(w1, 0);
  ASSERT_GT(w8, 0);
  HeadlessHost& h = app_host();
  h.mouse_move(400, 300);
  pump();
  // 0x5702 starts right after 0x5701's picture; both show their first row
  // in their faces, 36 down (y 73).
  EXPECT_EQ(h.pixel(8 + w1 + 3, 73 + 5), picture_pixel("pl_tool_download.png", 3, 5));
  EXPECT_EQ(h.pixel(8 + w1 - 3, 73 + 5), picture_pixel("pl_tool_file.png", w1 - 3, 5));
  // 0x5709 right of 0x5708's width + 755, 16 down.
  EXPECT_EQ(h.pixel(w8 + 755 + 4, 26 + 5), rgb(220, 90, 80));
  EXPECT_EQ(h.pixel(753 + 4, 26 + 5), rgb(200, 210, 225));
  EXPECT_EQ(position(find_child(tool_sprite(0x5701), 1)).y, 36);

  h.mouse_move(20, 80);  // over 0x5701's face
  pump();
  EXPECT_EQ(position(find_child(tool_sprite(0x5701), 1)).y, 0);  // unshifted: the second row in the face
  EXPECT_EQ(h.pixel(20, 80), picture_pixel("pl_tool_file.png", 20 - 8, 36 + 80 - 73));
  EXPECT_EQ(h.pixel(20, 55), rgb(210, 222, 236));  // nothing of it above the face
  EXPECT_EQ(h.cursor_shape(), kCursorHand);
  h.mouse_move(22, 106);  // further moves over the face keep it lit
  pump();
  EXPECT_EQ(position(find_child(tool_sprite(0x5701), 1)).y, 0);
  h.mouse_move(400, 300);
  pump();
  EXPECT_EQ(position(find_child(tool_sprite(0x5701), 1)).y, 36);
  EXPECT_EQ(h.pixel(20, 80), picture_pixel("pl_tool_file.png", 20 - 8, 80 - 73));
  EXPECT_EQ(h.cursor_shape(), kCursorArrow);
}

// A tile lit under the pointer when a modal dialog opens over it (the
// menu's pick leaves the pointer there) rests again under the shade, and the
// pointer moving over it while the dialog is up does not light it.
TEST_F(Window, ATileUnderAModalLayerNeitherStaysLitNorLights) {
  HeadlessHost& h = app_host();
  const int32_t read_x = 8 + picture_class_width(0x5701) + picture_class_width(0x5702);
  const int32_t x = read_x + 20;
  h.mouse_move(x, 90);
  pump();
  Instance* picture = find_child(tool_sprite(0x5703), 1);
  ASSERT_EQ(position(picture).y, 0);  // lit: its second row in the face
  Instance* box = show_message_box(u"Over the tool bar", u"Notice", kDialogNotice);
  ASSERT_NE(box, nullptr);
  pump();
  EXPECT_EQ(position(picture).y, 36);
  EXPECT_EQ(h.cursor_shape(), kCursorArrow);
  const uint32_t shaded = h.pixel(x, 90);  // the resting row under the shade
  h.mouse_move(x + 2, 92);
  pump();
  EXPECT_EQ(position(picture).y, 36);
  EXPECT_EQ(h.pixel(x, 90), shaded);
  close_dialogs();
  pump();
  h.mouse_move(400, 300);
  pump();
}

// What a press or a hover below the buttons reaches: a sprite behind the
// main page's own, over the whole window.
struct Underneath {
  static inline int presses = 0, hovers = 0;
  Instance* sprite = nullptr;
  Underneath() {
    presses = hovers = 0;
    Instance* main = operation_page().main_page;
    EXPECT_EQ(find_child(main, 99), nullptr);
    sprite = create_instance(find_control_class(u"normalSprite"), main, 0, 0, kCreateVisible, 99);
    draw_rect(sprite, 0, 0, 822, 610, Rgba{0, 0, 0, 0});
    set_event_handler(sprite, kEventTargetPress, [](int32_t, Instance*, intptr_t, intptr_t) { return ++presses, 0; });
    set_event_handler(sprite, kEventHover, [](int32_t, Instance*, intptr_t, intptr_t) { return ++hovers, 0; });
  }
  ~Underneath() {
    remove_instance(&sprite);
    pump();
  }
};

// The kinds of picture button: where each shows, how it is brought up, and
// whether its command ran (and how to undo that).
struct PictureButton {
  const char* name;
  int32_t sprite, shift;
  const char* picture;  // its strip of two looks in img/
  void (*bring_up)();
  bool (*ran)();
  void (*undo)();
};
const PictureButton kPictureButtons[] = {
    {"tool bar (Write)", 0x5702, 36, "pl_tool_download.png", [] {}, [] { return top_dialog() != nullptr; },
     [] { close_dialogs(); }},
    {"tools page (Close)", 133, 60, "pl_tool_back.png",
     [] { window_state().document_commands.request_document_command(11); },
     [] { return operation_page().mode == 0; }, [] {}},
    // A change makes Exit ask first, so the process stays.
    {"close sprite", 0x5709, 16, "pl_title_close.png", [] { plenzo::scan_tables().settings[0].modified_flag = 1; },
     [] { return top_dialog() && u8(top_dialog()->text) == u8(plenzo::kSaveChangesText); },
     [] {
       close_dialogs();
       plenzo::scan_tables().settings[0].modified_flag = 0;
     }},
    {"minimise sprite", 0x5708, 16, "pl_title_minimise.png", [] {}, [] { return app_host().window().minimised; },
     [] { app_host().activate(); }},
};

// Each kind of picture button takes the pointer on its drawn face alone: just
// below it the button neither lights nor acts and what lies there gets the
// hover and the press; on the face it runs its command.
TEST_F(Window, PictureButtonsTakeThePointerOnlyOnTheirFaces) {
  HeadlessHost& h = app_host();
  kv::scan::SettingCell* rows = plenzo::scan_tables().settings;
  ASSERT_NE(rows, nullptr);
  for (const PictureButton& k : kPictureButtons) {
    close_configuration_page(1);
    k.bring_up();
    pump();
    Instance* sprite = tool_sprite(k.sprite);
    ASSERT_TRUE(is_visible(sprite)) << k.name;
    Instance* picture = find_child(sprite, 1);
    const int32_t x = instance_screen_x(sprite) + picture_class_width(picture->class_record->id) / 2;
    const int32_t face = instance_screen_y(sprite) + k.shift, below = face + k.shift + 3;
    Underneath under;
    h.mouse_move(x, below);
    pump();
    h.mouse_move(x, below + 1);
    pump();
    EXPECT_EQ(position(picture).y, k.shift) << k.name;  // resting, no flicker
    EXPECT_EQ(h.cursor_shape(), kCursorArrow) << k.name;
    EXPECT_EQ(Underneath::hovers, 2) << k.name;
    h.click(x, below);
    pump();
    EXPECT_EQ(Underneath::presses, 1) << k.name;
    EXPECT_FALSE(k.ran()) << k.name;

    h.mouse_move(x, face + k.shift / 2);
    pump();
    EXPECT_EQ(position(picture).y, 0) << k.name;  // lit
    h.click(x, face + k.shift / 2);
    pump();
    EXPECT_EQ(Underneath::presses, 1) << k.name;
    EXPECT_TRUE(k.ran()) << k.name;
    k.undo();
    h.mouse_move(400, 300);
    pump();
  }
}

// The pixels of a button's face (w x h at left, top of the window) that
// differ from the picture's rows from `row` on; see-through pixels of the
// picture are not compared.
int face_differs(const char* picture, int32_t left, int32_t top, int32_t w, int32_t h, int32_t row) {
  int pw = 0, ph = 0;
  const std::vector<uint8_t> px = read_rgba(kBin / "img" / picture, &pw, &ph);
  EXPECT_TRUE(!px.empty() && pw >= w && ph >= row + h) << picture;
  if (px.empty() || pw < w || ph < row + h) return -1;
  int differ = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = &px[(size_t(row + y) * pw + x) * 4];
      if (p[3] == 255) differ += app_host().pixel(left + x, top + y) != rgb(p[0], p[1], p[2]);
    }
  return differ;
}

// The pointer leaving the window from a lit face (the close box sits on the
// window's edge) puts the face back to its resting look, with no command
// run; coming back lights it again.
TEST_F(Window, LeavingTheWindowPutsEveryPictureButtonToRest) {
  HeadlessHost& h = app_host();
  for (const PictureButton& k : kPictureButtons) {
    close_configuration_page(1);
    k.bring_up();
    pump();
    Instance* sprite = tool_sprite(k.sprite);
    ASSERT_TRUE(is_visible(sprite)) << k.name;
    const int32_t w = picture_class_width(find_child(sprite, 1)->class_record->id);
    const int32_t left = instance_screen_x(sprite), face = instance_screen_y(sprite) + k.shift;
    const auto resting = [&] { return face_differs(k.picture, left, face, w, k.shift, 0); };
    const auto lit = [&] { return face_differs(k.picture, left, face, w, k.shift, k.shift); };
    ASSERT_EQ(resting(), 0) << k.name;
    h.mouse_move(left + w / 2, face + k.shift / 2);
    pump();
    EXPECT_EQ(lit(), 0) << k.name;
    EXPECT_GT(resting(), 0) << k.name << ": the two looks differ";
    h.mouse_leave();
    pump();
    EXPECT_EQ(resting(), 0) << k.name;
    EXPECT_EQ(h.cursor_shape(), kCursorArrow) << k.name;
    EXPECT_FALSE(k.ran()) << k.name;
    h.mouse_move(left + w / 2, face + k.shift / 2);
    pump();
    EXPECT_EQ(lit(), 0) << k.name << ": back over it";
    h.mouse_move(400, 300);
    pump();
    EXPECT_FALSE(k.ran()) << k.name;
  }
}

TEST_F(Window, CommandLineFlagsCountOnlyWhenExactAndOneOrTwo) {
  const auto& b = plenzo::scan_binding();
  Program& program = *current_program();
  struct Case {
    std::vector<const char*> args;
    int trace, force_2d;
  } cases[] = {
      {{"plenzo", "TRACE!!"}, 1, 0},
      {{"plenzo", "trace!!"}, 0, 0},
      {{"plenzo", "TRACE!!", "MULTI!!", "2D!!"}, 0, 0},
      {{"plenzo", "MULTI!!", "2D!!"}, 0, 1},
      {{"plenzo", "2D!!", "TRACE!!"}, 1, 1},
  };
  for (const Case& c : cases) {
    b.SetTraceinfile(0);
    program.binding().set_force_2d(0);
    current_shell()->apply_command_line(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(b.IfTraceOn(), c.trace) << c.args.size() << " " << c.args[1];
    EXPECT_EQ(program.binding().force_2d(), c.force_2d) << c.args.size() << " " << c.args[1];
  }
  EXPECT_TRUE(program.system().multi_instance());
  b.SetTraceinfile(0);
  program.binding().set_force_2d(0);
  program.system().set_multi_instance(false);
}

TEST_F(Window, DiagnosticAndToolsPagesShowTheirWidgetsAndCloseTakesThemAway) {
  OperationPage& page = operation_page();
  link_ports({-1, 4, 5});
  window_state().document_commands.request_document_command(9);
  pump();
  EXPECT_EQ(page.mode, 9);
  for (int i : {3, 4, 5, 6, 7}) EXPECT_TRUE(is_visible(page.buttons[i])) << i;
  for (int i : {0, 1, 2}) EXPECT_FALSE(is_visible(page.buttons[i])) << i;
  EXPECT_EQ(position(page.buttons[6]).x, 688);
  EXPECT_EQ(position(page.buttons[6]).y, 176);
  EXPECT_EQ(position(page.buttons[7]).y, 209);
  EXPECT_EQ(position(page.port_combo).y, 240);
  EXPECT_TRUE(is_visible(page.port_combo));
  EXPECT_FALSE(is_visible(page.progress));
  EXPECT_EQ(page.status_class, 0x5747);
  EXPECT_EQ(page.status_kind, 3);
  EXPECT_EQ(u8(get_port_text()), "COM4");  // the combo was refilled
  EXPECT_EQ(app_host().pixel(400, 120), rgb(208, 222, 238));  // title picture 0x5743 at (0, 90)

  window_state().document_commands.request_document_command(11);
  pump();
  EXPECT_EQ(page.mode, 11);
  EXPECT_TRUE(is_visible(page.version_label));
  EXPECT_FALSE(is_visible(page.port_combo));
  EXPECT_FALSE(is_visible(page.buttons[7]));
  for (int32_t id = 130; id <= 133; ++id) EXPECT_TRUE(is_visible(tool_sprite(id))) << id;

  window_state().document_commands.request_document_command(6);
  pump();
  EXPECT_TRUE(is_visible(page.progress));
  EXPECT_TRUE(is_visible(page.buttons[1]));  // "Upload"
  EXPECT_EQ(position(page.progress).x, 68);
  EXPECT_EQ(position(page.progress).y, 375);
  EXPECT_FALSE(is_visible(tool_sprite(130)));

  window_state().document_commands.request_document_command(10);
  pump();
  EXPECT_EQ(page.mode, 0);
  for (Instance* b : page.buttons) EXPECT_FALSE(is_visible(b));
  EXPECT_FALSE(is_visible(page.port_combo));
  EXPECT_EQ(find_child(page.main_page, 5), nullptr);  // no status picture
  EXPECT_EQ(find_child(page.main_page, 0), nullptr);  // no title picture
  EXPECT_EQ(page.bar_value, 0);
  EXPECT_EQ(page.bar_max, 5);
}

TEST_F(Window, DownloadAndUpgradePagesDescribeTheirFile) {
  OperationPage& page = operation_page();
  struct Case {
    int32_t mode;
    const char16_t* path;
    std::vector<std::string> lines;  // style, then text
    int32_t progress_x, progress_y;
  } cases[] = {
      {8, u"/nowhere/a.conf", {"1Configuration File: \n", "0/nowhere/a.conf (Format Error!)\n"}, 68, 375},
      {7, u"/fw/pack.SCP", {"1Script File: \n", "0/fw/pack.SCP\n"}, 73, 365},
      {7, u"/fw/image.bin", {"1Bin File: \n", "0/fw/image.bin\n"}, 73, 365},
  };
  for (const Case& c : cases) {
    show_operation_page(c.mode, c.path);
    pump();
    std::vector<std::string> got;
    for (const StatusLine& l : page.lines) got.push_back(std::to_string(l.style) + u8(l.text));
    EXPECT_EQ(got, c.lines) << u8(c.path);
    EXPECT_EQ(u8(page.operation_file), u8(c.path));
    EXPECT_EQ(position(page.progress).x, c.progress_x);
    EXPECT_EQ(position(page.progress).y, c.progress_y);
    EXPECT_EQ(position(page.blink).y, c.mode == 7 ? 409 : -40);  // the blink picture hides off the top
    EXPECT_EQ(is_page_shown(3), c.mode == 7 ? 1 : 0);
  }
  // A download page without a file has no title picture.
  show_operation_page(8, u"");
  pump();
  EXPECT_EQ(find_child(page.main_page, 0), nullptr);
}

int g_nak = 0, g_trace = 0, g_exits = 0;

TEST_F(Window, ErrorTextsCarryTheNakCodeOnlyWhenTracing) {
  auto& b = plenzo::scan_binding();
  b.IfTraceOn = [] { return g_trace; };
  b.GetNakLastErr = [] { return g_nak; };
  struct Case {
    int32_t code;
    int trace, nak;
    std::string text;
  } cases[] = {
      {17, 0, 21, "Please ensure scanner is properly connected and \"Host Link\" bar code has been scanned."},
      {4, 1, 21, "Failed to open file.\r\nNakErrorCode:21 \r\n"},
      {4, 1, 0, "Failed to open file."},
      {99, 1, 7, "\r\nNakErrorCode:7 \r\n"},
      {99, 0, 7, ""},
      {8, 0, 0, "File name can not be empty or include invalid characters /\\:*?<>\"| "},
  };
  for (const Case& c : cases) {
    g_trace = c.trace, g_nak = c.nak;
    std::u16string out;
    format_error_message(c.code, out);
    EXPECT_EQ(u8(out), c.text) << c.code;
  }
  // Without GetNakLastErr (Scanvira) nothing is added.
  b.GetNakLastErr = nullptr;
  g_trace = 1;
  std::u16string out;
  format_error_message(5, out);
  EXPECT_EQ(u8(out), "Invalid file format.");
}

TEST_F(Window, ErrorBoxAndTheEndsOfAnOperation) {
  close_dialogs();
  show_error_message(0);
  EXPECT_EQ(top_dialog(), nullptr);
  show_error_message(16);
  DialogRecord* box = top_dialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(u8(box->title), "Error");
  EXPECT_EQ(u8(box->text), "Failed to get information.\n");
  EXPECT_EQ(box->kind, kDialogError);
  close_dialogs();

  auto& b = plenzo::scan_binding();
  g_exits = 0;
  b.ExitHostLinkMode = [] { return ++g_exits, 0; };
  b.IfEngine = [] { return 1; };
  OperationPage& page = operation_page();
  window_state().document_commands.request_document_command(9);
  ASSERT_EQ(window_state().operation_flow.start_connecting(), 1);  // the lock taken, the cover shown
  window_state().operation_flow.report_operation_error(17);
  ASSERT_GE(page.lines.size(), 2u);
  EXPECT_EQ(u8(page.lines[page.lines.size() - 2].text), "Error : ");
  EXPECT_EQ(page.lines[page.lines.size() - 2].style, 1);
  EXPECT_EQ(page.lines.back().style, 0);
  EXPECT_FALSE(page.cover_shown);
  EXPECT_EQ(g_exits, 1);
  EXPECT_EQ(page.status_class, 0x5747);  // no progress bar on this page: the picture stays

  window_state().document_commands.request_document_command(6);
  window_state().operation_flow.report_operation_error(16);
  EXPECT_EQ(page.status_class, 0x5744);
  g_exits = 0;
  window_state().operation_flow.report_operation_finished(1);  // leave: host link goes even with an engine
  EXPECT_EQ(page.status_class, 0x5748);
  EXPECT_EQ(u8(page.lines.back().text), "Finish.\n");
  EXPECT_EQ(page.bar_value, 100);
  EXPECT_EQ(page.bar_max, 100);
  EXPECT_EQ(g_exits, 1);
  window_state().operation_flow.report_operation_finished(0);  // the engine keeps host link
  EXPECT_EQ(g_exits, 1);
}

TEST_F(Window, MenusAndToolButtonsRequestTheirCommands) {
  HeadlessHost& h = app_host();
  close_configuration_page(1);
  // The first menu: Save and Save As disabled until a configuration is loaded.
  MenuRecord* file = menu_record(main_menu(0));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->item_count, 5);
  h.click(20, 80);  // the file tool
  pump();
  EXPECT_EQ(send_message(main_menu(0), main_menu(0), MENU_IS_OPEN, 0, 0), 1);
  send_message(main_menu(0), main_menu(0), MENU_CLOSE, 0, 0);
  // The tools tool opens the second menu; its items are the diagnostic and tools pages.
  const int32_t tools_x = position(tool_sprite(0x5705)).x;
  h.click(tools_x + 5, 80);
  pump();
  EXPECT_EQ(send_message(main_menu(1), main_menu(1), MENU_IS_OPEN, 0, 0), 1);
  h.mouse_move(499, 88);  // the pointer comes to "On-line Diagnostic" first
  pump();
  h.click(499, 88);
  pump(20);  // the command runs once the menu's press is handled
  EXPECT_EQ(operation_page().mode, 9);
  EXPECT_EQ(send_message(main_menu(1), main_menu(1), MENU_IS_OPEN, 0, 0), 0);
  h.mouse_move(700, 400);
  pump();
  EXPECT_EQ(h.pixel(400, 120), rgb(208, 222, 238));  // the page's title picture is drawn
  EXPECT_NE(h.pixel(600, 100), rgb(242, 242, 242));  // the menu box is gone
  notify_listeners(main_menu(1), NT_SELECTED, 0, 1);
  pump(20);
  EXPECT_EQ(operation_page().mode, 11);
  // The upload tool: command 6.
  h.click(position(tool_sprite(0x5703)).x + 5, 80);
  pump();
  EXPECT_EQ(operation_page().mode, 6);
  h.mouse_move(700, 400);
  pump();
  EXPECT_EQ(h.pixel(400, 120), rgb(240, 226, 200));  // the upload page's title picture
  // The tools page's back sprite closes the page.
  window_state().document_commands.request_document_command(11);
  pump();
  h.click(726 + 5, 406 + 62);
  pump();
  EXPECT_EQ(operation_page().mode, 0);
}

TEST_F(Window, TheCoverHasOneOwner) {
  const OperationPage& page = operation_page();
  window_state().operation_flow.cover_window();  // an operation covers the window
  ASSERT_TRUE(page.cover_shown);
  close_configuration_page(1);  // the shell's close takes it away through the same owner
  EXPECT_FALSE(page.cover_shown);
  EXPECT_FALSE(window_state().operation_flow.state().cover_shown);
  window_state().operation_flow.cover_window();  // so the next operation is covered again
  EXPECT_TRUE(page.cover_shown);
  window_state().operation_flow.uncover_window();
  EXPECT_FALSE(page.cover_shown);
}

TEST_F(Window, TheFileMenuOpensAgainAfterTheOpenDialogIsCancelled) {
  HeadlessHost& h = app_host();
  close_configuration_page(1);
  const uint32_t box = rgb(242, 242, 242);
  const auto press_file = [&] {
    h.mouse_move(20, 80);
    pump();
    h.click(20, 80);
    pump();
  };
  press_file();
  ASSERT_EQ(send_message(main_menu(0), main_menu(0), MENU_IS_OPEN, 0, 0), 1);
  EXPECT_EQ(h.pixel(115, 150), box);
  h.mouse_move(200, 115);  // "Open Configuration"
  pump();
  h.click(200, 115);
  pump(20);
  ASSERT_NE(top_dialog(), nullptr);
  h.mouse_move(680, 501);  // the browser's Cancel
  pump();
  h.click(680, 501);
  pump(20);
  EXPECT_NE(h.pixel(115, 150), box);
  // The press shows the menu again, the button's picture in its place.
  press_file();
  EXPECT_EQ(send_message(main_menu(0), main_menu(0), MENU_IS_OPEN, 0, 0), 1);
  EXPECT_EQ(h.pixel(115, 150), box);
  EXPECT_EQ(h.pixel(20, 90), picture_pixel("pl_tool_file.png", 20 - 8, 90 - 73));
  // A press on its button closes it, and the window shows that too.
  h.click(20, 80);
  pump();
  EXPECT_EQ(send_message(main_menu(0), main_menu(0), MENU_IS_OPEN, 0, 0), 0);
  EXPECT_NE(h.pixel(115, 150), box);
}

TEST_F(Window, AnOpenMenuPassesAPressOnAnotherToolBarButtonOn) {
  HeadlessHost& h = app_host();
  close_configuration_page(1);
  close_dialogs();
  h.click(20, 80);  // File
  pump();
  ASSERT_EQ(send_message(main_menu(0), main_menu(0), MENU_IS_OPEN, 0, 0), 1);
  const int32_t help_x = position(tool_sprite(0x5707)).x;
  ASSERT_GT(help_x, 330);  // right of the open menu's box
  h.click(help_x + 10, 90);
  pump();
  EXPECT_EQ(send_message(main_menu(0), main_menu(0), MENU_IS_OPEN, 0, 0), 0);
  DialogRecord* help = top_dialog();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(u8(help->title), u8(plenzo::kHelpTitle));
  close_dialogs();
  pump();
  // The tools menu's button opens its menu over an open File menu.
  h.click(20, 80);
  pump();
  h.click(position(tool_sprite(0x5705)).x + 10, 73);  // the row above the File menu's box
  pump();
  EXPECT_EQ(send_message(main_menu(0), main_menu(0), MENU_IS_OPEN, 0, 0), 0);
  EXPECT_EQ(send_message(main_menu(1), main_menu(1), MENU_IS_OPEN, 0, 0), 1);
  send_message(main_menu(1), main_menu(1), MENU_CLOSE, 0, 0);
  pump();
}

TEST_F(Window, ItemsOfTheFileMenuAreDisabledOrEnabledBySaveState) {
  MenuRecord* file = menu_record(main_menu(0));
  for (int32_t i : {2, 3}) {
    auto* item = static_cast<MenuItem*>(menu_item(file, i)->container->control_data);
    EXPECT_EQ(item->disabled, 1) << i;
  }
  auto* first = static_cast<MenuItem*>(menu_item(file, 0)->container->control_data);
  EXPECT_EQ(first->disabled, 0);
}

}  // namespace
}  // namespace plenzo::test
