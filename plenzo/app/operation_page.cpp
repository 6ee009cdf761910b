// The operation page of the main window: its widgets, the page modes, the
// status pictures and text, the error texts and the end of an operation.
#include <cstring>
#include <string>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/app/app_views.h"
#include "plenzo/app/main_window.h"
#include "plenzo/app/config_page.h"
#include "plenzo/app/window_state.h"
#include "plenzo/device/error_texts.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/binding/scan_binding.h"
#include "libplenzo/host/host.h"

namespace plenzo {

using namespace kv::host;
using namespace kv::ui;

namespace {

// The widget ids under the main page; hide_operation_page finds the status picture again by
// kStatusPictureId and removes it.
constexpr int32_t kProgressId = 4, kStatusPictureId = 5, kStatusTextId = 6, kBlinkId = 7;
constexpr int32_t kFirstButtonId = 100, kPortComboId = 108, kVersionLabelId = 109, kCoverId = 0x6000;
// Slots in the page's button list; a button's id is kFirstButtonId + its slot.
constexpr int32_t kSlotDownload = 0, kSlotUpload = 1, kSlotUpgrade = 2, kSlotInformation = 3,
                  kSlotBuzzer = 4, kSlotLight = 5, kSlotAbort = 6, kSlotAutoDetect = 7;

constexpr int32_t kBlinkClass = 0x5760;

// Where set_operation_status puts the status picture, as x, y pairs indexed by kind 0 to 3; kind
// 3, which every mode of show_operation_page asks for, puts it at (75, 347).
const Point kStatusKinds[4] = {{80, 335}, {68, 446}, {80, 325}, {75, 347}};

// Every function here reads and writes the one OperationPage held in the window state; until
// build_operations_page runs, its widget pointers are null and the null checks skip them.
OperationPage& page() { return window_state().operation_page; }

Instance* button(int index) { return page().buttons[index]; }

// Moves, then shows or hides, in one call; a null instance (a widget that could not be created) is
// skipped.
void place(Instance* instance, int32_t x, int32_t y, bool shown) {
  if (!instance) return;
  move_instance(instance, x, y);
  show_instance(instance, shown ? 1 : 0);
}

// Gives the button the 80 by 24 size used in every mode layout, replacing the width it was created
// with (168, 142 or 97), then moves and shows it.
void place_button(int index, int32_t x, int32_t y) {
  Instance* b = button(index);
  if (!b) return;
  button_set_size(b, 80, 24);
  place(b, x, y, true);
}

// Empties both the kept lines and the reader, so the lines kept in the page and the text drawn
// stay the same.
void clear_status_text() {
  page().lines.clear();
  if (Instance* t = page().status_text)
    send_message(t, t, READER_SET_TEXT, reinterpret_cast<intptr_t>(u""), kReaderRegular);
}

// The host link is left only when IfEngine is missing or answers 0; a missing ExitHostLinkMode
// makes this do nothing.
void leave_host_link_unless_engine() {
  const auto& b = plenzo::scan_binding();
  if (b.IfEngine && b.IfEngine() != 0) return;
  if (b.ExitHostLinkMode) b.ExitHostLinkMode();
}

// find_child gives null when no child has the id, and then nothing is removed.
void remove_child(Instance* parent, int32_t id) {
  if (Instance* child = find_child(parent, id)) remove_instance(&child);
}

// Message 6 takes the item index and 1 to disable or 0 to enable; items 2 and 3 of the file menu
// follow the flag together.
void set_menu_save_items(bool enabled) {
  if (Instance* menu = main_menu(0)) {
    send_message(menu, menu, 6 /* MENU_SET_DISABLED */, 2, enabled ? 0 : 1);
    send_message(menu, menu, 6, 3, enabled ? 0 : 1);
  }
}

// The click listener of each page button; it answers 0, and dispatch_operations_page_click finds
// the button's slot by comparing the sender.
intptr_t on_page_button_clicked(int32_t, Instance* sender, Instance*, intptr_t, intptr_t) {
  dispatch_operations_page_click(sender);
  return 0;
}

}  // namespace

OperationPage& operation_page() { return page(); }

void build_operations_page(Instance* main_page) {
  OperationPage& p = page();
  // Starting from a fresh OperationPage drops the pointers, lines, mode and file of any earlier
  // build, and sets bar_max back to 5.
  p = OperationPage{};
  p.main_page = main_page;
  // Created with flag 0 and shown only by show_operation_page; its width of 470 becomes 435 when
  // an upload, upgrade or download page opens.
  p.progress = create_instance(find_control_class(u"progressBar"), main_page, 80, 265, 0, kProgressId);
  if (p.progress) send_message(p.progress, p.progress, MSG_SET_SIZE, 470, 15);
  struct ButtonLayout {
    int32_t x, y, w;
    uint32_t style;
    const char16_t* text;
    int32_t icon;
  };
  // Download, Upload and Upgrade share one spot, since a mode shows only one of them and
  // place_button moves it anyway; the three diagnostic buttons sit 142 pixels apart at y 368.
  const ButtonLayout layouts[8] = {
      {600, 185, 168, 0xF00, u"Download", 0},          {600, 185, 168, 0, u"Upload", 0},
      {600, 185, 168, 0, u"Upgrade", 0},               {76, 368, 142, 0xF40, u"Get Information", 0x5750},
      {218, 368, 142, 0xF40, u"Buzzer Test", 0x5752},  {360, 368, 142, 0xF40, u"Light Test", 0x5751},
      {600, 220, 168, 0, u"Abort", 0},                 {600, 255, 97, 0, u"AutoDetect", 0},
  };
  // Button i gets id kFirstButtonId + i, so the order of layouts must match the kSlot constants; a
  // button that cannot be created leaves a null slot, which later uses check for.
  for (int i = 0; i < 8; ++i) {
    const ButtonLayout& s = layouts[i];
    Instance* b = create_button(main_page, s.x, s.y, s.w, 24, s.style, kFirstButtonId + i, s.text, s.icon, 0);
    p.buttons[i] = b;
    if (!b) continue;
    add_listener(b, b, NT_CLICKED, &on_page_button_clicked);
    show_instance(b, 0);
  }
  p.port_combo = create_instance(find_control_class(u"combox"), main_page, 705, 255, 0, kPortComboId);
  if (p.port_combo) send_message(p.port_combo, p.port_combo, MSG_SET_SIZE, 65, 24);
  p.version_label = create_label(main_page, 670, 334, kVersionLabelId);
  if (Instance* l = p.version_label) {
    // 13 is the text's length in characters: eleven for the version and two for the line breaks.
    static const char16_t kVersion[] = u"Rev.1.00.02\n\n";
    send_message(l, l, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(kVersion), 13);
    const Rgba grey{108, 108, 108, 255};
    send_message(l, l, LABEL_SET_COLOR, reinterpret_cast<intptr_t>(&grey), 0);
    send_message(l, l, MSG_SET_SIZE, 120, 24);
    show_instance(l, 0);
  }
  // A white sprite at alpha 105 over the whole client area; show_cover shows it and makes it the
  // modal layer, so the page beneath takes no input.
  p.cover = create_instance(find_control_class(u"normalSprite"), main_page, 0, 0, 0, kCoverId);
  if (p.cover) fill_rectangle(p.cover, Rgba{255, 255, 255, 105}, 0, 0, kClientHeight, kClientWidth);
  // The status text: a reader that collects the lines of every step and
  // scrolls to the newest. Long lines (a port's cause and what to do) wrap
  // to its width, so nothing needs scrolling sideways.
  p.status_text = create_instance(find_control_class(u"complexReader"), main_page, 80, 445, 0, kStatusTextId);
  if (Instance* t = p.status_text) {
    send_message(t, t, READER_NO_BACKGROUND, 1, 0);
    send_message(t, t, MSG_SET_SIZE, 700, 85);
    send_message(t, t, READER_BREAK_LINES, 1, 0);
  }
  // The blinking picture starts parked at y -40, above the page; only mode 7 moves it into sight.
  p.blink = create_instance(kBlinkClass, main_page, 85, -40, 0, kBlinkId);
  connect_port_combo(p.port_combo);
}

// The values are kept in the page even when there is no bar, so they can still be read back.
void set_progress(int32_t value, int32_t max) {
  page().bar_value = value;
  page().bar_max = max;
  if (page().progress) send_message(page().progress, page().progress, PROGRESS_SET_POS, value, max);
}

void show_cover(bool shown) {
  Instance* c = page().cover;
  // Nothing happens when the cover is already in the asked state, which keeps push_modal and
  // pop_modal paired: two shows in a row push the cover once.
  if (!c || shown == page().cover_shown) return;
  page().cover_shown = shown;
  if (shown) {
    show_instance(c, 1);
    push_modal(c);
    set_focus(c);
  } else {
    show_instance(c, 0);
    pop_modal(c);
  }
}

void set_operation_status(int32_t status_class, int32_t kind) {
  // A kind outside 0 to 3 keeps the last kind's position: after kind 3, a call with kind 9 places
  // the picture at (75, 347) again.
  if (kind >= 0 && kind <= 3) page().status_kind = kind;
  const Point at = kStatusKinds[page().status_kind];
  page().status_class = status_class;
  create_instance(status_class, page().main_page, at.x, at.y, kCreateVisible, kStatusPictureId);
}

void set_operation_button_enabled(int32_t flag) {
  if (Instance* b = button(kSlotAutoDetect)) button_enable(b, flag);
}

// Only index 3 is answered, by whether the Upgrade button is visible, which only the mode 7 layout
// makes it; any other index gives 0.
int32_t is_page_shown(int32_t index) {
  if (index == 3) return button(kSlotUpgrade) && is_visible(button(kSlotUpgrade)) ? 1 : 0;
  return 0;
}

// The mode goes back to 0, so operation_page() shows the page as closed, while the status lines
// stay for the next show.
void hide_operation_page() {
  if (page().status_text) show_instance(page().status_text, 0);
  remove_child(page().main_page, kStatusPictureId);
  page().status_class = 0;
  if (page().progress) show_instance(page().progress, 0);
  for (Instance* b : page().buttons)
    if (b) show_instance(b, 0);
  if (page().port_combo) show_instance(page().port_combo, 0);
  page().mode = 0;
}

void close_configuration_page(int32_t flag) {
  close_configuration_page_widgets(flag);
  window_state().operation_flow.uncover_window();
  clear_status_text();
  hide_operation_page();
  // 0 of 5 are the values a fresh OperationPage starts with.
  set_progress(0, 5);
  if (page().version_label) show_instance(page().version_label, 0);
  place(page().blink, 85, -40, false);
  // show_operation_page creates each mode picture with id 0, so removing child 0 here keeps the
  // pictures of successive modes from piling up.
  remove_child(page().main_page, 0);
  page().operation_file.clear();
  set_menu_save_items(false);
  leave_host_link_unless_engine();
  for (int32_t id = 130; id <= 133; ++id)
    if (Instance* s = tool_sprite(id)) show_instance(s, 0);
}

void show_operation_page(int32_t mode, const char16_t* path) {
  const std::u16string file = path ? path : u"";
  // The flag passed on is 0 only for a download whose path contains "_temp_": mode 8 with
  // "x_temp_y" gives 0, while mode 8 with "a.bin", or mode 6 with any path, gives 1.
  close_configuration_page(mode == 8 && file.find(u"_temp_") != std::u16string::npos ? 0 : 1);
  page().mode = mode;
  Instance* main = page().main_page;
  // Each mode gets its own picture at (0, 90); a download without a path gets none, and an unknown
  // mode only closes the earlier page.
  switch (mode) {
    case 6:
      create_instance(0x5741, main, 0, 90, kCreateVisible, 0);
      break;
    case 7:
      create_instance(0x5742, main, 0, 90, kCreateVisible, 0);
      break;
    case 8:
      if (!file.empty()) create_instance(0x5740, main, 0, 90, kCreateVisible, 0);
      break;
    case 9:
      create_instance(0x5743, main, 0, 90, kCreateVisible, 0);
      break;
    case 11:
      create_instance(0x5773, main, 0, 90, kCreateVisible, 0);
      for (int32_t id = 130; id <= 133; ++id)
        if (Instance* s = tool_sprite(id)) show_instance(s, 1);
      break;
    default:
      break;
  }
  // The diagnostic layout: the three test buttons, with Abort and AutoDetect stacked at x 688 and
  // the combo at y 240; no progress bar is shown.
  if (mode == 9) {
    show_instance(page().status_text, 1);
    for (int i : {kSlotInformation, kSlotBuzzer, kSlotLight})
      if (button(i)) show_instance(button(i), 1);
    place_button(kSlotAbort, 688, 176);
    place_button(kSlotAutoDetect, 688, 209);
    place(page().port_combo, 705, 240, true);
    set_operation_status(kStatusBusy, 3);
    place(page().status_text, 68, 490, true);
    place(page().blink, 80, -40, false);
  }
  // Upgrade and download keep their file both in the page, for operation_page(), and in the flow.
  if (mode == 7 || mode == 8) {
    page().operation_file = file;
    window_state().operation_flow.set_operation_file(mode, file);
  }
  if (mode == 6 || mode == 7 || mode == 8) {
    show_instance(page().progress, 1);
    show_instance(page().status_text, 1);
    // The mode's own button takes the top spot at (688, 176): Upload for 6, Upgrade for 7,
    // Download for 8.
    place_button(mode == 6 ? kSlotUpload : mode == 7 ? kSlotUpgrade : kSlotDownload, 688, 176);
    place_button(kSlotAbort, 688, 209);
    place_button(kSlotAutoDetect, 690, 240);
    place(page().port_combo, 705, 273, true);
    set_operation_status(kStatusBusy, 3);
    if (page().progress) {
      send_message(page().progress, page().progress, MSG_SET_SIZE, 435, 15);
      // Only the upgrade page puts the bar at (73, 365) and the blinking picture at (83, 409);
      // upload and download put the bar at (68, 375) and park the picture off the page.
      place(page().progress, mode == 7 ? 73 : 68, mode == 7 ? 365 : 375, true);
    }
    place(page().status_text, 68, 490, true);
    if (mode == 7)
      place(page().blink, 83, 409, true);
    else
      place(page().blink, 85, -40, false);
  }
  // The tools page hides AutoDetect and the combo and shows the version label; every other mode
  // shows both and refills the combo from the ports present now.
  if (mode == 11) {
    if (button(kSlotAutoDetect)) show_instance(button(kSlotAutoDetect), 0);
    if (page().port_combo) show_instance(page().port_combo, 0);
    if (page().version_label) show_instance(page().version_label, 1);
  } else {
    if (button(kSlotAutoDetect)) show_instance(button(kSlotAutoDetect), 1);
    if (page().port_combo) show_instance(page().port_combo, 1);
    fill_port_combo();
  }
  const auto& b = plenzo::scan_binding();
  // AutoDetect is enabled only while the library reports no connection; without an IsConneted
  // function it counts as unconnected and stays enabled.
  set_operation_button_enabled(b.IsConneted && b.IsConneted() != 0 ? 0 : 1);
}

void show_error_message(int32_t code) {
  // error_box_text gives an empty text for an unknown code, and then no box opens.
  const std::u16string text = plenzo::error_box_text(code);
  if (!text.empty()) show_message_box(text.c_str(), u"Error", kDialogError);
}

// Each line is kept in lines and added to the reader, bold for a heading and regular otherwise,
// and the reader scrolls so the newest line stays in sight.
void add_operation_line(const std::u16string& text, int32_t style) {
  page().lines.push_back({text, style});
  if (Instance* t = page().status_text) {
    send_message(t, t, READER_ADD_TEXT, reinterpret_cast<intptr_t>(text.c_str()),
                 style == plenzo::kTextHeading ? kReaderBold : kReaderRegular);
    send_message(t, t, READER_SCROLL_BOTTOM, 0, 0);
  }
}

// The pressed instance is matched against the eight slots and passed on as its id, 100 to 107; a
// null or unknown sender reaches no handler.
void dispatch_operations_page_click(Instance* pressed) {
  for (int i = 0; i < 8; ++i)
    if (pressed && pressed == button(i)) window_state().operation_flow.on_operations_page_button(kFirstButtonId + i);
}

}  // namespace plenzo
