// "assicInputPlug": the dialog, its filtered textEdit, the OK / Cancel /
// Clear buttons and the accordion of the two key panels.
#include "libplenzo/controls/asciiinput/ascii_input.h"

#include <cstdio>
#include <initializer_list>

#include "ascii/ascii_names.h"
#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"

namespace kv::ui {

namespace {

// Title labels made by make_label take this colour. The caption labels of both panels and the
// dialog's empty label 1000 are titles.
constexpr Rgba kTitleBlue{0, 0, 241, 255};
constexpr Rgba kFrameColour{12, 12, 12, 255};
// X positions of OK, Cancel and Clear, in that order. size_dialog puts the row at y 270 while a
// panel is open and at y 115 while both are closed.
constexpr int32_t kButtonX[3] = {100, 182, 263};
constexpr int32_t kButtonsTall = 270, kButtonsShort = 115;
// Key j sits in column j % 7 and row j / 7, at y = 80 + 32 * row. For example, key 33 lands at x
// 300, y 208, so the 34 keys fill four rows of seven and a last row of six.
constexpr int32_t kKeyColumns[7] = {35, 88, 141, 194, 247, 300, 353};
constexpr int32_t kHighlightWidth = 50;
// Sent with n = 0 in both OK notifications when the edit gave no bytes, so a listener must check n
// rather than the pointer.
constexpr char kErrorText[] = "some thing error";
constexpr char16_t kErrorText16[] = u"some thing error";

// Looked up by name on every call.
int32_t sprite_class() { return find_control_class(u"normalSprite"); }

// A null text leaves the label empty. Title labels also get kTitleBlue and bold italic.
Instance* make_label(Instance* parent, int32_t x, int32_t y, int32_t id, const char16_t* text, bool title) {
  Instance* label = create_label(parent, x, y, id);
  if (!label) return nullptr;
  if (title) {
    send_message(label, label, LABEL_SET_COLOR, reinterpret_cast<intptr_t>(&kTitleBlue), 0);
    send_message(label, label, LABEL_SET_BOLD_ITALIC, 1, 0);
  }
  if (text) send_message(label, label, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(text), text_units(text));
  return label;
}

// The frame around a panel: open, one line round the keys; closed, only the
// two pieces of the top line either side of the header.
void draw_group_frame(AsciiPanel& panel, bool expanded) {
  clear_drawing(panel.panel);
  draw_path(panel.panel, kPathLineStyle, &kFrameColour, 1);
  if (expanded) {
    // The open outline starts at (25, 60) and runs left to the edge, down, across the bottom, up
    // the right side and back along the top to x 197. That leaves the top line open between 25 and
    // 197 for the header and caption.
    const int32_t points[][2] = {{10, 60}, {10, 243}, {430, 243}, {430, 60}, {197, 60}};
    draw_path(panel.panel, kPathMoveTo, 25, 60);
    for (const auto& pt : points) draw_path(panel.panel, kPathLineTo, pt[0], pt[1]);
  } else {
    draw_path(panel.panel, kPathMoveTo, 25, 60);
    draw_path(panel.panel, kPathLineTo, 10, 60);
    draw_path(panel.panel, kPathMoveTo, 430, 60);
    draw_path(panel.panel, kPathLineTo, 197, 60);
  }
  draw_path(panel.panel, kPathEndLine);
  // The arrow's content shift is the only other state shown for a closed panel.
  set_content_offset(panel.arrow, 0, expanded ? 0 : 13);
  mark_dirty(panel.panel);
}

// `collapsed` is kept inverted (1 means closed), and the header handlers toggle on it. Hiding
// `keys` hides the whole grid along with its highlight.
void set_panel_open(AsciiPanel& panel, bool open) {
  panel.collapsed = open ? 0 : 1;
  show_instance(panel.keys, open ? 1 : 0);
  draw_group_frame(panel, open);
}

// The dialog's height and the button row follow whether a panel is open.
void size_dialog(AsciiInputData* d, bool tall) {
  // The dialog is 310 tall with a panel open and 155 with both closed. The resize is skipped once
  // the dialog is gone, but the buttons are still moved.
  if (d->dialog) send_message(d->control, d->dialog, MSG_SET_SIZE, kAsciiDialogWidth, tall ? kAsciiDialogTall : kAsciiDialogShort);
  Instance* buttons[3] = {d->ok_button, d->cancel_button, d->clear_button};
  for (int i = 0; i < 3; ++i)
    if (buttons[i]) move_instance(buttons[i], kButtonX[i], tall ? kButtonsTall : kButtonsShort);
}

// The header's container data is the dialog data set in create_panel. Opening the special panel
// closes the function panel and moves it to y 200, below the open grid. Closing it moves the
// function panel back up to y 20, so at most one grid is shown at a time.
int32_t on_special_header_press(int32_t event, Instance* header, intptr_t, intptr_t) {
  auto* d = header && header->container ? static_cast<AsciiInputData*>(header->container->control_data) : nullptr;
  if (event != kEventTargetPress || !d) return 0;
  const bool open = d->special.collapsed != 0;
  set_panel_open(d->special, open);
  size_dialog(d, open);
  if (open) {
    if (!d->function.collapsed) set_panel_open(d->function, false);
    move_instance(d->function.panel, 0, 200);
  } else {
    move_instance(d->function.panel, 0, 20);
  }
  return 0;
}

// Whether it opens or closes, the function panel goes to y 20. Opening it closes the special
// panel, so the dialog's height follows this panel alone.
int32_t on_function_header_press(int32_t event, Instance* header, intptr_t, intptr_t) {
  auto* d = header && header->container ? static_cast<AsciiInputData*>(header->container->control_data) : nullptr;
  if (event != kEventTargetPress || !d) return 0;
  const bool open = d->function.collapsed != 0;
  set_panel_open(d->function, open);
  move_instance(d->function.panel, 0, 20);
  size_dialog(d, open);
  if (open && !d->special.collapsed) set_panel_open(d->special, false);
  return 0;
}

// The AsciiKey comes from the key's container data, which create_keys filled and the destroy event
// clears.
AsciiKey* key_of(Instance* key) {
  return key && key->container ? static_cast<AsciiKey*>(key->container->control_data) : nullptr;
}

// Hover moves the panel's shared highlight to the key and shows a tip with the key's value, placed
// 10 right of and 20 below the pointer in screen coordinates. A press replaces the edit's
// selection with the key's token.
int32_t ascii_key_event(int32_t event, Instance* key, intptr_t x, intptr_t y) {
  AsciiKey* k = key_of(key);
  if (!k) return 0;
  switch (event) {
    case kEventHover: {
      int32_t kx = 0, ky = 0;
      get_position(key, &kx, &ky);
      if (k->highlight) {
        move_instance(k->highlight, kx, ky);
        show_instance(k->highlight, 1);
      }
      char16_t tip[32];
      char narrow[32];
      const int n = std::snprintf(narrow, sizeof narrow, "ASCII Value [%d]", k->value);
      // The loop runs to i <= n so the terminator is widened too. The text is at most 24
      // characters plus the terminator, which fits the 32 units.
      for (int i = 0; i <= n; ++i) tip[i] = static_cast<char16_t>(narrow[i]);
      send_tip(TIP_SHOW, 1);
      send_tip(TIP_SET_TEXT, reinterpret_cast<intptr_t>(tip));
      send_tip(TIP_MOVE, instance_screen_x(key) + x + 10, instance_screen_y(key) + y + 20);
      return 0;
    }
    case kEventHoverEnd:
      if (k->highlight) show_instance(k->highlight, 0);
      send_tip(TIP_SHOW, 0);
      return 0;
    case kEventTargetPress: {
      AsciiInputData* d = k->owner;
      TextField* f = d ? text_field_of(d->edit_text) : nullptr;
      if (!f) return 0;
      char16_t token[16];
      // The name table follows which panel is open, not which panel the key belongs to. With the
      // special panel closed, the visible keys are the function panel's, so keyboard names are
      // used.
      const int32_t n = ascii_key_token(k->index, d->special.collapsed ? 1 : 0, token);
      delete_selection(f);
      set_text(f, token, n, kInsertAtCaret);
      mark_dirty(d->edit_text);
      return 0;
    }
    case kEventDestroy:
      // The pointer is cleared before the free so a later key_of on this instance answers null.
      key->container->control_data = nullptr;
      pool_free(stage_pool(), k);
      return 0;
    default:
      return 0;
  }
}

// The highlight strip: left cap, middle scaled to the width, right cap.
void create_highlight_bar(Instance* parent, int32_t w) {
  // The highlight strip is built from three pieces with ids 1 to 3. The middle one starts at x 3
  // and is scaled in 16.16 fixed point by (w - 3) / 3. With w = 50 that gives 47 / 3 = 15, so sx =
  // 0xF0000, and the right cap sits at x 47.
  create_instance(kAsciiHighlightClass, parent, 0, 0, kCreateVisible, 1);
  if (Instance* middle = create_instance(kAsciiHighlightClass, parent, 3, 0, kCreateVisible, 2)) {
    // The instance itself is stretched (its bounds grow), and its content with it.
    const int32_t sx = ((w - 3) / 3) * 0x10000;
    middle->matrix.kind = kMatrixScale;
    middle->matrix.sx = sx;
    middle->matrix.sy = 0x10000;
    set_content_transform(middle, 0, 46, sx, 0x10000, kMatrixScale);
  }
  if (Instance* right = create_instance(kAsciiHighlightClass, parent, w - 3, 0, kCreateVisible, 3))
    set_content_offset(right, 0, 23);
}

// Key j shows name row j and gets id j + 2, because id 1 under the grid is the highlight. Its
// value for the tip is j, except that the last key (row 33) shows 127. A key whose data cannot be
// allocated stays on screen without handlers.
void create_keys(AsciiInputData* d, AsciiPanel& panel, const char16_t* const* names) {
  for (int32_t j = 0; j < kAsciiKeys; ++j) {
    Instance* key = create_instance(kAsciiInputTextClass, panel.keys, kKeyColumns[j % 7], 80 + 32 * (j / 7),
                                    kCreateVisible, j + 2);
    TextField* f = text_field_of(key);
    if (!f) continue;
    set_line_spacing(f, 4);
    set_text_no_background(f, 1);
    set_text(f, names[j], text_units(names[j]), kInsertAtCaret);
    set_alignment(f, kAlignCentre);
    auto* k = static_cast<AsciiKey*>(pool_calloc(stage_pool(), sizeof(AsciiKey)));
    if (!k) continue;
    *k = AsciiKey{j == kAsciiKeys - 1 ? 127 : j, j, panel.highlight, d};
    key->container->control_data = k;
    for (int32_t e : {kEventTargetPress, kEventHoverEnd, kEventHover, kEventDestroy})
      set_event_handler(key, e, &ascii_key_event);
  }
}

// The caption sits at (45, 50) and the header with its arrow at (28, 50). The grid sprite holds
// the highlight, created hidden (flags 0), and the keys. The header's container data points at the
// dialog data so the header handlers can reach both panels. Every panel starts drawn open.
void create_panel(AsciiInputData* d, AsciiPanel& panel, int32_t id, const char16_t* caption, int32_t label_width,
                  const char16_t* const* names, EventHandler on_header) {
  panel.panel = create_instance(sprite_class(), d->dialog, 0, 0, kCreateVisible, id);
  if (!panel.panel) return;
  if (Instance* label = make_label(panel.panel, 45, 50, 1, caption, true))
    send_message(label, label, MSG_SET_SIZE, label_width, 15);
  panel.header = create_instance(sprite_class(), panel.panel, 28, 50, kCreateVisible, 2);
  if (panel.header) {
    panel.arrow = create_instance(kAsciiArrowClass, panel.header, 0, 0, kCreateVisible, 1);
    panel.header->container->control_data = d;
    set_event_handler(panel.header, kEventTargetPress, on_header);
  }
  panel.keys = create_instance(sprite_class(), panel.panel, 0, 0, kCreateVisible, 3);
  if (panel.keys) {
    panel.highlight = create_instance(sprite_class(), panel.keys, 0, 0, 0, 1);
    if (panel.highlight) create_highlight_bar(panel.highlight, kHighlightWidth);
    create_keys(d, panel, names);
  }
  draw_group_frame(panel, true);
}

// NT_TEXT_BEFORE_SET of the edit's text: the incoming characters end before
// the first blank or the first character above 127.
intptr_t ascii_input_filter(int32_t notification, Instance*, Instance*, intptr_t p, intptr_t n) {
  // `p` is the incoming characters and `n` points at their count. Lowering the count drops
  // everything from the first space or non-ASCII character on. For example, "AB C" keeps "AB". The
  // filter is also registered for NT_TEXT_CHANGED, which it ignores.
  if (notification != NT_TEXT_BEFORE_SET || !p || !n) return 0;
  const auto* chars = reinterpret_cast<const char16_t*>(p);
  auto* count = reinterpret_cast<int32_t*>(n);
  for (int32_t i = 0; i < *count; ++i)
    if (chars[i] == u' ' || chars[i] > 127) {
      *count = i;
      break;
    }
  return 0;
}

// The dialog goes away with its own removal: the control forgets it.
intptr_t ascii_input_dialog_closed(int32_t, Instance* dialog, Instance* control, intptr_t, intptr_t) {
  // Only the dialog the control still holds is forgotten.
  AsciiInputData* d = ascii_input_data(control);
  if (d && d->dialog == dialog) d->dialog = nullptr;
  return 0;
}

// OK and Cancel remove the dialog as it closes: the control lets it go.
void forget_dialog(AsciiInputData* d) {
  // Once the pointer is null, ascii_input_result rejects later callbacks from this dialog, and
  // ascii_input_proc ignores every message except SET_MAX_BYTES.
  if (!d->dialog) return;
  remove_listener(d->dialog, d->control, NT_DIALOG_CLOSED);
  d->dialog = nullptr;
}

// OK: the edit's text read as display text, keeping for each byte the
// characters it came from, up to max_bytes bytes.
void read_result(AsciiInputData* d) {
  // Each step converts one character or one whole token with a capacity of 1, so the source
  // characters of each byte are known. For example, "A[CR]" gives bytes 0x41 and 0x0D, and its
  // display is "A[CR]". A token that gives no byte, such as "[XYZ]", drops its characters from
  // `display` too.
  array_clear(&d->bytes);
  array_clear(&d->display);
  TextField* f = text_field_of(d->edit_text);
  const char16_t* text = nullptr;
  int32_t length = 0;
  if (f) get_text(f, &text, &length);
  if (!text || length <= 0 || d->max_bytes <= 0) return;
  int32_t i = 0;
  while (i < length && d->bytes.count < d->max_bytes) {
    int32_t end = i + 1;  // past what this step reads
    if (text[i] == u'[') {
      // The token's extent as display_text_to_ascii finds it.
      int32_t start = i + 1;
      while (start + 1 < length && text[start] == u'[' && text[start + 1] != u']') ++start;
      int32_t close = start;
      while (close < length && text[close] != u']') ++close;
      if (close >= length) break;  // unterminated: the rest gives nothing
      while (close + 1 < length && text[close + 1] == u']') ++close;
      end = close + 1;
    } else if (text[i] == u']') {
      ++i;
      continue;
    }
    uint8_t byte = 0;
    // Anything that is not a bracket becomes its low 8 bits.
    if (display_text_to_ascii(text + i, end - i, &byte, 1) == 1) {
      array_append(&d->bytes, &byte, 1);
      for (int32_t k = i; k < end; ++k) array_append(&d->display, &text[k], sizeof(char16_t));
    }
    i = end;
  }
}

// `code` is the button's code from DIALOG_ADD_BUTTON: 0 for OK, 2 for Cancel, 7 for Clear. The
// data comes back from the dialog's result set at creation. The check against d->dialog rejects
// calls after forget_dialog. The control is hidden for every code, Clear included, and only Clear
// answers 1.
intptr_t ascii_input_result(int32_t, Instance*, Instance* dialog, intptr_t code, intptr_t) {
  auto* d = reinterpret_cast<AsciiInputData*>(send_message(dialog, dialog, DIALOG_GET_RESULT, 0, 0));
  if (!d || d->dialog != dialog) return 0;
  Instance* control = d->control;
  show_instance(control, 0);
  switch (code) {
    case 2:
      // Cancel empties the edit first, so the text does not survive into a later show.
      send_message(control, d->edit, TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u""), 0);
      forget_dialog(d);
      notify_listeners(control, NT_SELECTING, reinterpret_cast<intptr_t>(control), 0);
      return 0;
    case 7:
      send_message(control, d->edit, TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u""), 0);
      send_message(control, d->edit_text, EDIT_TAKE_FOCUS, 0, 0);
      return 1;
    case 0:
      read_result(d);
      forget_dialog(d);
      if (d->bytes.count > 0) {
        // The bytes are sent first, then the display characters of the accepted part.
        notify_listeners(control, NT_SELECTED, reinterpret_cast<intptr_t>(array_data(&d->bytes)), d->bytes.count);
        notify_listeners(control, NT_PRESSED, reinterpret_cast<intptr_t>(array_data(&d->display)),
                         d->display.count);
      } else {
        notify_listeners(control, NT_SELECTED, reinterpret_cast<intptr_t>(kErrorText), 0);
        notify_listeners(control, NT_PRESSED, reinterpret_cast<intptr_t>(kErrorText16), 0);
      }
      return 0;
    default:
      return 0;
  }
}

// A dialog still held is detached from its close listener before it is removed. After that the
// arrays and the data block are freed, and the control's pointer is cleared.
int32_t ascii_input_event(int32_t event, Instance* control, intptr_t, intptr_t) {
  AsciiInputData* d = ascii_input_data(control);
  if (event != kEventDestroy || !d) return 0;
  if (Instance* dialog = d->dialog) {
    forget_dialog(d);
    remove_instance(&dialog);
  }
  array_free(&d->bytes);
  array_free(&d->display);
  control->container->control_data = nullptr;
  pool_free(stage_pool(), d);
  return 0;
}

}  // namespace

// The byte is derived as byte_of_index derives it. Keyboard row 6, "ESC", reads back as serial
// 0x1B, not 6, so it writes "[6]". Serial row 27, "ESC", writes "[ESC]". Row 33, "127", is no
// name, but atoi gives 0x7F, so it writes "[127]". An index outside 0 to 35 writes nothing, not
// even a terminator.
int32_t ascii_key_token(int32_t index, int32_t keyboard, char16_t* out) {
  if (index < 0 || index >= kAsciiNameCount) return 0;
  const char16_t* name = (keyboard ? kKeyboardNames : kSerialNames)[index];
  const int32_t byte = index <= 32 ? index : index == 33 ? 0x7F : index == 34 ? '[' : ']';
  int32_t n = 0;
  out[n++] = u'[';
  const int32_t length = text_units(name);
  if (lookup_ascii_name(name, length) == byte) {
    for (int32_t i = 0; i < length; ++i) out[n++] = name[i];
  } else {
    char digits[8];
    const int count = std::snprintf(digits, sizeof digits, "%d", byte);
    for (int i = 0; i < count; ++i) out[n++] = static_cast<char16_t>(digits[i]);
  }
  out[n++] = u']';
  out[n] = 0;
  return n;
}

// The kind and class-name checks keep another control's data from being read as AsciiInputData.
AsciiInputData* ascii_input_data(Instance* control) {
  if (!control || !control->container || control->kind != kClassComponent) return nullptr;
  if (!is_control_class(control, u"assicInputPlug")) return nullptr;
  return static_cast<AsciiInputData*>(control->container->control_data);
}

// The dialog opens at the control's position. If the data cannot be allocated, the dialog is
// removed again and the answer is 1, as for a failed dialog. DIALOG_SET_RESULT stores the data so
// ascii_input_result can find it from the dialog.
int32_t ascii_input_create(int32_t, Instance* control, intptr_t, intptr_t) {
  int32_t x = 0, y = 0;
  get_position(control, &x, &y);
  Instance* dialog = create_dialog_at(x, y);
  if (!dialog) return 1;
  auto* d = static_cast<AsciiInputData*>(pool_calloc(stage_pool(), sizeof(AsciiInputData)));
  if (!d) {
    remove_instance(&dialog);
    return 1;
  }
  d->control = control;
  d->dialog = dialog;
  array_init(&d->bytes, 1);
  array_init(&d->display, sizeof(char16_t));
  // No practical limit until ASCII_INPUT_SET_MAX_BYTES arrives.
  d->max_bytes = 0x7FFFFFFF;
  control->container->control_data = d;
  send_message(control, dialog, DIALOG_SET_RESULT, reinterpret_cast<intptr_t>(d), 0);
  send_message(control, dialog, MSG_SET_SIZE, kAsciiDialogWidth, kAsciiDialogTall);
  set_message_proc(control, &ascii_input_proc);
  set_event_handler(control, kEventDestroy, &ascii_input_event);
  add_listener(dialog, control, NT_DIALOG_CLOSED, &ascii_input_dialog_closed);

  make_label(dialog, 8, 8, 1000, nullptr, true);
  make_label(dialog, 10, 30, 1001, u"ASCII Input:", false);
  d->edit = create_instance(find_control_class(u"textEdit"), dialog, 90, 27, kCreateVisible, 1002);
  send_message(control, d->edit, MSG_SET_SIZE, 320, -1);
  d->edit_text = text_edit_box(d->edit);
  if (d->edit_text) {
    // Both notifications go to ascii_input_filter, which acts only on NT_TEXT_BEFORE_SET.
    add_listener(d->edit_text, control, NT_TEXT_CHANGED, &ascii_input_filter);
    add_listener(d->edit_text, control, NT_TEXT_BEFORE_SET, &ascii_input_filter);
  }
  send_message(control, dialog, DIALOG_SET_BUTTONS, kDialogNone, 0);
  send_message(control, dialog, DIALOG_SET_CALLBACK, reinterpret_cast<intptr_t>(&ascii_input_result), 0);

  Instance** buttons[3] = {&d->ok_button, &d->cancel_button, &d->clear_button};
  const char16_t* captions[3] = {u"OK", u"Cancel", u"Clear"};
  // Codes that ascii_input_result switches on.
  const int32_t codes[3] = {0, 2, 7};
  for (int i = 0; i < 3; ++i) {
    *buttons[i] = create_button(dialog, kButtonX[i], kButtonsTall, 75, 22, 0, 1003 + i, captions[i], 0, 0);
    send_message(control, dialog, DIALOG_ADD_BUTTON, reinterpret_cast<intptr_t>(*buttons[i]), codes[i]);
  }

  create_panel(d, d->special, 1006, u"Insert Special Characters", 150, kSerialNames, &on_special_header_press);
  create_panel(d, d->function, 1007, u"Insert Function Characters", 160, kKeyboardNames, &on_function_header_press);
  if (d->function.panel) {
    // The dialog starts tall with the special panel open, so the function panel starts closed
    // below it at y 200.
    set_panel_open(d->function, false);
    move_instance(d->function.panel, 0, 200);
  }
  return 0;
}

intptr_t ascii_input_proc(int32_t message, Instance*, Instance* control, intptr_t p, intptr_t n) {
  (void)n;
  AsciiInputData* d = ascii_input_data(control);
  if (!d) return 0;
  // This one message works even after the dialog is gone.
  if (message == ASCII_INPUT_SET_MAX_BYTES) {
    d->max_bytes = static_cast<int32_t>(p);
    return 0;
  }
  // Without its dialog (closed by OK or Cancel) the rest does nothing.
  if (!d->dialog) return 0;
  switch (message) {
    case ASCII_INPUT_SHOW:
      show_instance(control, 1);
      send_message(control, d->dialog, DIALOG_SHOW, 1, 0);
      send_message(control, d->edit_text, EDIT_TAKE_FOCUS, 0, 0);
      break;
    case ASCII_INPUT_HIDE:
      send_message(control, d->dialog, DIALOG_SHOW, 0, 0);
      show_instance(control, 0);
      break;
    case ASCII_INPUT_SET_TEXT: {
      const auto* text = reinterpret_cast<const char16_t*>(p);
      // An empty text changes nothing. Otherwise the whole edit is replaced.
      if (TextField* f = text_field_of(d->edit_text); f && text && text[0]) {
        set_text(f, text, text_units(text), kInsertReplace);
        mark_dirty(d->edit_text);
      }
      mark_dirty(control);
      break;
    }
    case ASCII_INPUT_SET_TITLE:
      if (p) send_message(control, d->dialog, DIALOG_SET_TITLE, p, 0);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace kv::ui
