/*
 * Implements the "dialog" control. dialog_create puts a zeroed record in the stage pool and adds a
 * shade sprite. dialog_proc turns each message into a change of that record, followed by a button
 * rebuild or a layout. layout measures the message text, sizes and centres the dialog in the 822 x
 * 610 window, places the buttons and title, and draws either the skinned frame or a custom
 * background. A button click, Escape and the close box all end in close_dialog, which asks the
 * callback with a listed value and, unless told to stay, pops the modal, hides the dialog and
 * removes it; destruction frees the record after NT_DIALOG_CLOSED carries the result out.
 */
#include "libplenzo/controls/dialog/dialog.h"

#include <algorithm>
#include <iterator>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/pool/pool.h"

namespace kv::ui {

namespace {

// Without an installed context every colour, font and "other" value reads as zero, so
// dialog_button_width falls back to 70 and the shade is filled with an all-zero colour.
const SkinProperty& skin() {
  const ControlsPart* part = controls_part();
  return part ? part->dialog.skin : no_skin();
}

// The area the shade covers and within which a dialog with text is centred, e.g. a 400 x 100
// dialog goes to (211, 255).
constexpr int32_t kWindowWidth = 822, kWindowHeight = 610;
constexpr int32_t kButtonHeight = 24;
// Child ids: buttons count up from 50 in list order; the icon, message label, title label and
// close-box holder have fixed ids above them.
constexpr int32_t kFirstButtonId = 50, kIconId = 60, kTextId = 70, kTitleId = 80, kCloseBoxId = 90;
// Ids 10 to 13 are the frame's shadows and background fill; the frame pieces follow as 14 to 21,
// which layout's cleanup loop relies on being contiguous.
constexpr int32_t kShadowCornerId = 10, kShadowBottomId = 11, kShadowRightId = 12, kBackgroundId = 13;
constexpr int32_t kFrameTopLeft = 0x5301, kFrameBottomLeft = 0x5302, kFrameTopRight = 0x5303,
                  kFrameBottomRight = 0x5304, kFrameLeft = 0x5305, kFrameRight = 0x5306, kFrameTop = 0x5307,
                  kFrameBottom = 0x5308, kCloseBoxClass = 0x5309;

// One row per kind: the icon class (0 for none), how many buttons, their captions and the value
// each reports to the callback.
struct KindButtons {
  int32_t icon;
  int32_t count;
  const char16_t* texts[3];
  int32_t values[3];
};
// Indexed by the kind clamped to 0 .. 6; the last row gives kind 6 no icon and no buttons.
constexpr KindButtons kKinds[7] = {
    {0x5313, 1, {u"OK"}, {0}},
    {0x5310, 1, {u"OK"}, {0}},
    {0x5311, 1, {u"OK"}, {0}},
    {0x5312, 2, {u"Yes", u"No"}, {0, 2}},
    {0x5312, 3, {u"Yes", u"No", u"Cancel"}, {0, 1, 2}},
    {0x5312, 2, {u"OK", u"Cancel"}, {0, 2}},
    {0, 0, {}, {}},
};

// An out-of-range kind reads as the nearest end, e.g. 9 as kind 6 and -1 as kind 0.
const KindButtons& kind_of(const DialogRecord* r) { return kKinds[std::clamp(r->kind, 0, 6)]; }

int32_t sprite_class() { return find_control_class(u"normalSprite"); }

// Counts listed buttons up to the first empty slot, so the list must stay contiguous from slot 0.
int32_t button_count(const DialogRecord* r) {
  int32_t n = 0;
  while (n < kDialogButtonSlots && r->buttons[n]) ++n;
  return n;
}

int32_t button_width_of(Instance* button) {
  // Only the width is asked for; the height pointer is null.
  int32_t w = 0;
  button_get_size(button, &w, nullptr);
  return w;
}

// A listed button by index; null for an empty slot or an index outside 0 .. 63.
Instance* slot(DialogRecord* r, intptr_t index) {
  // Guards the index taken from a message's n before it reaches the array.
  if (index < 0 || index >= kDialogButtonSlots) return nullptr;
  return r->buttons[index];
}

// Copies at most units - 1 code units and always writes a terminator; a null text leaves an empty
// string. units must be at least 1, e.g. 256 units keep 255 of a 300-unit title.
void copy_text(char16_t* out, int32_t units, const char16_t* text) {
  int32_t n = 0;
  while (text && n < units - 1 && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}

// The listed buttons with 10 px each.
int32_t row_width(const DialogRecord* r) {
  // Each button adds its width plus a 10 px gap, e.g. two 70 px buttons make 160.
  int32_t total = 0;
  for (int32_t i = 0; i < button_count(r); ++i) total += 10 + button_width_of(r->buttons[i]);
  return total;
}

// Step 3 of the rebuild: the row centred, 10 px below it to the bottom.
void centre_button_row(DialogRecord* r) {
  // Kind 6 keeps its origin at zero. Otherwise, e.g. a 400 x 200 dialog with a 160 px row gets
  // button_x 120 and button_y 166; layout later replaces both when the dialog has text.
  if (r->kind == kDialogNone) return;
  r->button_x = (r->width - row_width(r)) / 2;
  r->button_y = r->height - kButtonHeight - 10;
}

void close_dialog(Instance* dialog, Instance* button, intptr_t value);

// Listener on each listed button; close_dialog finds the button in the list to report that
// button's own value.
intptr_t button_clicked(int32_t, Instance* button, Instance* dialog, intptr_t, intptr_t) {
  close_dialog(dialog, button, 0);
  return 0;
}

void press_close_box(Instance* dialog, DialogRecord* r);

// Escape on a listed button answers as the close box would (Cancel, or the
// plain close); a dialog of kind 6 has no such answer and stays.
intptr_t button_escape(int32_t, Instance*, Instance* dialog, intptr_t, intptr_t) {
  // Works only when the listener's dialog really is a dialog with a record.
  if (DialogRecord* r = dialog_record(dialog)) press_close_box(dialog, r);
  return 0;
}

// The caller must pass a free index below 63 so the final slot stays empty; both listeners target
// the dialog, which arrives as the listener's third argument.
void list_button(Instance* dialog, DialogRecord* r, int32_t index, Instance* button, int32_t value) {
  r->buttons[index] = button;
  r->values[index] = value;
  add_listener(button, dialog, NT_CLICKED, &button_clicked);
  add_listener(button, dialog, NT_ESCAPE, &button_escape);
}

void rebuild_buttons(Instance* dialog, DialogRecord* r) {
  // Builds the kind's buttons fresh; an icon is added only when the dialog has not been told to do
  // without one.
  const KindButtons& k = kind_of(r);
  if (!r->no_icon && k.icon) create_instance(k.icon, dialog, 15, 28, kCreateVisible, kIconId);
  // Clearing every slot also drops buttons listed by DIALOG_ADD_BUTTON; only the kind's own
  // buttons are listed again.
  std::fill(std::begin(r->buttons), std::end(r->buttons), nullptr);
  for (int32_t i = 0; i < k.count; ++i) {
    Instance* b = create_button(dialog, 0, 0, dialog_button_width(), kButtonHeight, 0xF00, kFirstButtonId + i,
                                k.texts[i], 0, 0);
    // A button that cannot be made ends the list here, keeping the made ones contiguous so
    // button_count stops at the right place.
    if (!b) break;
    list_button(dialog, r, i, b, k.values[i]);
  }
  if (r->kind == kDialogNone) {
    r->button_x = r->button_y = 0;
  } else {
    centre_button_row(r);
  }
  // Removes buttons left by an earlier kind with more of them, e.g. going from Yes/No/Cancel to OK
  // removes ids 51 and 52; it stops at the first id with no child.
  for (int32_t id = kFirstButtonId + button_count(r); Instance* old = find_child(dialog, id); ++id)
    remove_instance(&old);
}

void remove_child(Instance* dialog, int32_t id) {
  if (Instance* child = find_child(dialog, id)) remove_instance(&child);
}

// The close box acts by kind: as the last button, or closes with value 2.
void press_close_box(Instance* dialog, DialogRecord* r) {
  // Every answer the close box gives carries value 2: directly for the three single-OK kinds, or
  // through No or Cancel, whose listed value is 2.
  switch (r->kind) {
    case kDialogNotice:
    case kDialogError:
    case kDialogWarning:
      close_dialog(dialog, nullptr, 2);
      break;
    case kDialogYesNo:
    case kDialogOkCancel:
      // Slot 1 holds No or Cancel; nothing happens if that button could not be made.
      if (r->buttons[1]) close_dialog(dialog, r->buttons[1], 0);
      break;
    case kDialogYesNoCancel:
      // Slot 2 holds Cancel.
      if (r->buttons[2]) close_dialog(dialog, r->buttons[2], 0);
      break;
    default:
      break;
  }
}

int32_t close_box_event(int32_t event, Instance* holder, intptr_t, intptr_t) {
  // The close-box image is child 1 of its holder, as draw_frame makes it.
  Instance* box = find_child(holder, 1);
  switch (event) {
    case kEventHover:
      // Hovering shows the image at content offset (0, 15), and hover end returns it to (0, 0).
      set_content_offset(box, 0, 15);
      mark_dirty(holder);
      break;
    case kEventHoverEnd:
      set_content_offset(box, 0, 0);
      mark_dirty(holder);
      break;
    case kEventTargetPress: {
      // The holder sits directly under the dialog, so its parent is the dialog whose record
      // decides the answer.
      Instance* dialog = get_parent(holder);
      if (DialogRecord* r = dialog_record(dialog)) press_close_box(dialog, r);
      break;
    }
    default:
      break;
  }
  return 0;
}

// A frame piece in a holder of its own, the edges clipped to their length.
void frame_piece(Instance* dialog, int32_t id, int32_t cls, int32_t x, int32_t y, int32_t clip_w, int32_t clip_h) {
  Instance* holder = create_instance(sprite_class(), dialog, x, y, kCreateVisible, id);
  if (!holder) return;
  create_instance(cls, holder, 0, 0, kCreateVisible, 1);
  // A negative clip width leaves the corner pieces at their own size; the edges are clipped to the
  // span between their corners.
  if (clip_w >= 0) set_container_clip_size(holder, clip_w, clip_h);
}

void draw_frame(Instance* dialog, DialogRecord* r) {
  // The shadows hang off the right and bottom edges. The background is filled inside the frame's
  // edge widths, with the arguments given as left, top, bottom, right.
  const int32_t w = r->width, h = r->height;
  create_shadow_corner(dialog, w - 1, h - 1, kCreateVisible, kShadowCornerId, 4, 4, 1);
  create_shadow_edge(dialog, 3, h - 1, kCreateVisible, kShadowBottomId, w - 4, 4, 2);
  create_shadow_edge(dialog, w - 1, 3, kCreateVisible, kShadowRightId, 4, h - 4, 3);
  if (Instance* bg = create_instance(sprite_class(), dialog, 0, 0, kCreateVisible, kBackgroundId))
    fill_rectangle(bg, r->colour, class_width(kFrameLeft), class_height(kFrameTop), h - class_height(kFrameBottom),
                   w - class_width(kFrameRight));
  const int32_t tl_h = class_height(kFrameTopLeft), bl_h = class_height(kFrameBottomLeft);
  const int32_t tr_w = class_width(kFrameTopRight), tr_h = class_height(kFrameTopRight);
  const int32_t br_h = class_height(kFrameBottomRight);
  const int32_t left_w = class_width(kFrameLeft), right_w = class_width(kFrameRight);
  const int32_t top_h = class_height(kFrameTop), bottom_h = class_height(kFrameBottom);
  frame_piece(dialog, 14, kFrameTopLeft, 0, 0, -1, -1);
  frame_piece(dialog, 15, kFrameBottomLeft, 0, h - bl_h, -1, -1);
  frame_piece(dialog, 16, kFrameTopRight, w - tr_w, 0, -1, -1);
  frame_piece(dialog, 17, kFrameBottomRight, w - tr_w, h - bl_h, -1, -1);
  frame_piece(dialog, 18, kFrameLeft, 0, tl_h, left_w, h - bl_h - tl_h);
  frame_piece(dialog, 19, kFrameRight, w - right_w, tr_h, right_w, h - br_h - tr_h);
  frame_piece(dialog, 20, kFrameTop, left_w, 0, w - left_w - right_w, top_h);
  frame_piece(dialog, 21, kFrameBottom, right_w, h - bottom_h, w - left_w - right_w, bottom_h);
  // DIALOG_NO_CLOSE_BOX or kind 6 stop the close box here, after the frame is drawn.
  if (r->no_close_box) return;
  // The close box sits 5 px inside the right edge piece, 7 px from the top.
  Instance* holder = create_instance(sprite_class(), dialog, w - right_w - class_width(kCloseBoxClass) - 5, 7,
                                     kCreateVisible, kCloseBoxId);
  if (!holder) return;
  create_instance(kCloseBoxClass, holder, 0, 0, kCreateVisible, 1);
  // These three events cover the close box's hover look and its press; anything else falls through
  // to the default case.
  for (int32_t event : {kEventHover, kEventHoverEnd, kEventTargetPress}) set_event_handler(holder, event, &close_box_event);
}

void layout(Instance* dialog, DialogRecord* r) {
  // Each button's share is taken as the skin width plus 3 px, while the placement loop below steps
  // by each button's real width plus 5 px.
  const int32_t n = button_count(r), bw = dialog_button_width();
  // Only a dialog with message text is measured, resized and centred; the others keep the size and
  // place set by MSG_SET_SIZE or create_dialog_at.
  if (r->text[0]) {
    Instance* label = find_child(dialog, kTextId);
    if (!label) label = create_label(dialog, 0, 0, kTextId);
    send_message(dialog, label, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(r->text), text_units(r->text));
    send_message(dialog, label, LABEL_AUTOSIZE, 0, 0);
    int32_t w = 0, h = 0;
    if (TextField* f = text_field_of(label)) get_text_extent(f, &w, &h);
    // A line wider than 500 px is wrapped to 500 and measured again so the height counts every
    // wrapped line.
    if (w > 500) {
      send_message(dialog, label, LABEL_WRAP_TO_WIDTH, 500, 0);
      if (TextField* f = text_field_of(label)) get_text_extent(f, &w, &h);
    }
    // E.g. a 300 x 16 text with two 70 px buttons: width max(400, 161) = 400, height max(76, 100)
    // = 100, the dialog placed at (211, 255), the row starting at x 127 and y 70.
    r->width = std::max(w + 100, n * (bw + 3) + 15);
    r->height = std::max(h + 60, 100);
    r->x = (kWindowWidth - r->width) / 2;
    r->y = (kWindowHeight - r->height) / 2;
    r->button_x = (r->width - n * (bw + 3)) / 2;
    r->button_y = r->height - 30;
    // The text starts right of the icon at x 65, or at 20 without one; a single short line sits a
    // little lower.
    move_instance(label, r->no_icon ? 20 : 65, h < 30 ? 30 : 25);
    move_instance(dialog, r->x, r->y);
    // Moving the shade by the dialog's negated position keeps it at the window origin, so it still
    // covers the whole window after the dialog moves.
    move_instance(r->shade, -r->x, -r->y);
  }
  // Kind 6 leaves any buttons where they are; the others are laid out left to right from button_x.
  if (r->kind != kDialogNone) {
    int32_t x = r->button_x;
    for (int32_t i = 0; i < n; ++i) {
      move_instance(r->buttons[i], x, r->button_y);
      x += button_width_of(r->buttons[i]) + 5;
    }
  }
  if (r->title[0]) {
    Instance* title = find_child(dialog, kTitleId);
    if (!title) title = create_label(dialog, 10, 5, kTitleId);
    // The title uses the skin's first font for bold, italic and colour and spans the dialog's full
    // width.
    const SkinFont& font = skin().fonts[0];
    send_message(dialog, title, MSG_SET_SIZE, r->width, 24);
    send_message(dialog, title, LABEL_SET_BOLD_ITALIC, font.bold, font.italic);
    const Rgba colour{font.red, font.green, font.blue, font.alpha};
    // The colour is passed by address to a local, so the label must take it during this call.
    send_message(dialog, title, LABEL_SET_COLOR, reinterpret_cast<intptr_t>(&colour), 0);
    send_message(dialog, title, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(r->title), text_units(r->title));
  }
  int32_t last_id = kBackgroundId;
  // Without a custom background the skinned frame is drawn; its last piece has id 21.
  if (!r->background_class) {
    draw_frame(dialog, r);
    last_id = 21;
  } else {
    Instance* holder = create_instance(sprite_class(), dialog, 0, 0, kCreateVisible, 10);
    // With skin "other" 1 at zero the background class carries its own shadows inside holder 10;
    // otherwise the skin's frame class is drawn first and the background over it.
    if (holder && skin().other[1] == 0) {
      create_instance(r->background_class, holder, 0, 0, kCreateVisible, 1);
      create_shadow_corner(holder, r->width - 1, r->height - 1, kCreateVisible, 11, 4, 4, 1);
      create_shadow_edge(holder, 3, r->height - 1, kCreateVisible, 12, r->width - 4, 4, 2);
      create_shadow_edge(holder, r->width - 1, 3, kCreateVisible, 13, 4, r->height - 4, 3);
    } else if (holder) {
      create_instance(skin().other[1], holder, 0, 0, kCreateVisible, 1);
      create_instance(r->background_class, holder, 0, 0, kCreateVisible, 2);
    }
    last_id = 10;
  }
  // Pieces of an earlier layout with ids after the last one made go.
  for (int32_t id = last_id + 1; id < kFirstButtonId; ++id) {
    // E.g. after a custom background replaces the frame, children 11 to 21 left by the frame go;
    // the loop stops at the first id with no child.
    Instance* old = find_child(dialog, id);
    if (!old) break;
    remove_instance(&old);
  }
  mark_dirty(dialog);
}

void show(Instance* dialog, DialogRecord* r, intptr_t visible) {
  // Visibility is compared as true or false, so showing an already shown dialog does not push a
  // second modal; the layout below runs in either case.
  if ((visible != 0) != (is_visible(dialog) != 0)) {
    if (visible) {
      show_instance(dialog, 1);
      // The first button gets focus before the modal push, so Enter and Escape reach a listed
      // button.
      if (r->buttons[0]) set_focus(r->buttons[0]);
      push_modal(dialog);
      bring_to_front(dialog);
    } else {
      pop_modal(dialog);
      show_instance(dialog, 0);
    }
  }
  layout(dialog, r);
}

void close_dialog(Instance* dialog, Instance* button, intptr_t value) {
  // Every close path, including a button, Escape, the close box and DIALOG_CLOSE, goes through
  // here.
  DialogRecord* r = dialog_record(dialog);
  if (!r) return;
  if (r->callback) {
    intptr_t keep = 0;
    // Without a button the callback sees the value passed in, e.g. 2 from the close box; with a
    // listed button it sees that button's listed value.
    if (!button) {
      keep = r->callback(0, nullptr, dialog, value, 0);
    } else {
      // A button that is not in the list never reaches the callback, so keep stays 0 and the
      // dialog closes.
      for (int32_t i = 0; i < button_count(r); ++i)
        if (r->buttons[i] == button) {
          keep = r->callback(0, button, dialog, r->values[i], 0);
          break;
        }
    }
    // A non-zero answer keeps the dialog as it is: still shown and still modal.
    if (keep != 0) return;
  }
  pop_modal(dialog);
  show_instance(dialog, 0);
  // remove_on_close is read before removal because destruction frees the record; nothing below
  // touches r.
  if (r->remove_on_close) remove_instance(&dialog);
  send_tip(TIP_SHOW, 0);
}

int32_t dialog_event(int32_t event, Instance* dialog, intptr_t, intptr_t) {
  // Only destruction is handled; the record lives until then.
  if (event != kEventDestroy) return 0;
  DialogRecord* r = dialog_record(dialog);
  if (!r) return 0;
  // The dialog is hidden before listeners hear of the close, then the record is unhooked so
  // dialog_record gives null from here on, and only then freed.
  dialog->container->flags |= kContainerHidden;
  // Listeners get the result value, which attach_dialog_record's listener uses to free its own
  // record.
  notify_listeners(dialog, NT_DIALOG_CLOSED, r->result, 0);
  dialog->container->control_data = nullptr;
  pool_free(stage_pool(), r);
  return 0;
}

// A dialog in the layer with its record, or null.
Instance* new_dialog(int32_t x, int32_t y) {
  // Without a layer, e.g. when no context is installed, the dialog goes straight under the root.
  Instance* layer = dialog_layer();
  if (!layer) layer = get_root();
  Instance* dialog = create_instance(find_control_class(u"dialog"), layer, x, y, kCreateVisible, 1);
  // A dialog whose record could not be made, e.g. because the pool is full, is removed and not
  // returned.
  if (!dialog_record(dialog)) {
    if (dialog) remove_instance(&dialog);
    return nullptr;
  }
  return dialog;
}

Instance* input_dialog(const char16_t* control_class) {
  // MSG_SET_SIZE comes first because it recentres the button row and lays out; the button-area
  // message also sets no_icon, so no question icon appears.
  Instance* dialog = new_dialog(250, 200);
  if (!dialog) return nullptr;
  send_message(dialog, dialog, MSG_SET_SIZE, 230, 100);
  send_message(dialog, dialog, DIALOG_SET_BUTTON_AREA, 35, 65);
  // The input takes the fixed id that the value getters look up.
  Instance* input = create_instance(find_control_class(control_class), dialog, 20, 33, kCreateVisible, kDialogInputId);
  send_message(dialog, input, MSG_SET_SIZE, 170, 24);
  return dialog;
}

void finish_input_dialog(Instance* dialog, const char16_t* title) {
  if (title) send_message(dialog, dialog, DIALOG_SET_TITLE, reinterpret_cast<intptr_t>(title), 0);
  // Setting kind 5 rebuilds OK and Cancel and recentres them; DIALOG_SHOW then makes the dialog
  // modal and lays it out.
  send_message(dialog, dialog, DIALOG_SET_BUTTONS, kDialogOkCancel, 0);
  send_message(dialog, dialog, DIALOG_SHOW, 1, 0);
}

}  // namespace

void set_dialog_layer(Instance* layer) {
  // Without an installed context the layer is not kept, and dialog_layer keeps returning null.
  if (ControlsPart* part = controls_part()) part->dialog.layer = layer;
}
Instance* create_dialog_at(int32_t x, int32_t y) { return new_dialog(x, y); }
Instance* dialog_layer() {
  const ControlsPart* part = controls_part();
  return part ? part->dialog.layer : nullptr;
}

DialogRecord* dialog_record(Instance* dialog) {
  // Accepts only a component instance of the "dialog" class; the record is null before creation
  // finishes and after destruction.
  if (!dialog || !dialog->container || dialog->kind != kClassComponent) return nullptr;
  if (!is_control_class(dialog, u"dialog")) return nullptr;
  return static_cast<DialogRecord*>(dialog->container->control_data);
}

int32_t dialog_create(int32_t, Instance* dialog, intptr_t, intptr_t) {
  // The record comes zeroed from the stage pool, so kind starts as kind 0 with no buttons listed
  // and empty text and title.
  auto* r = static_cast<DialogRecord*>(pool_calloc(stage_pool(), sizeof(DialogRecord)));
  // Returns 1 without a record, so new_dialog removes the half-made instance.
  if (!r) return 1;
  r->width = 400;
  r->height = 200;
  r->x = 400;
  r->y = 100;
  r->remove_on_close = 1;
  r->colour = Rgba{198, 215, 239, 255};
  dialog->container->control_data = r;
  // Placed at the negated screen position, so the shade starts at the screen origin, and filled
  // 822 x 610 with skin colour 0.
  r->shade = create_instance(sprite_class(), dialog, -instance_screen_x(dialog), -instance_screen_y(dialog),
                             kCreateVisible, 1);
  const uint8_t* shade = skin().colors[0];
  fill_rectangle(r->shade, Rgba{shade[0], shade[1], shade[2], shade[3]}, 0, 0, kWindowHeight, kWindowWidth);
  // New dialogs stay hidden until DIALOG_SHOW.
  show_instance(dialog, 0);
  set_event_handler(dialog, kEventDestroy, &dialog_event);
  set_message_proc(dialog, &dialog_proc);
  return 0;
}

intptr_t dialog_proc(int32_t message, Instance*, Instance* dialog, intptr_t p, intptr_t n) {
  // Messages to an instance with no dialog record are ignored and answer 0.
  DialogRecord* r = dialog_record(dialog);
  if (!r) return 0;
  switch (message) {
    case DIALOG_SET_CALLBACK:
      r->callback = reinterpret_cast<ListenerProc>(p);
      break;
    case DIALOG_SET_BACKGROUND:
      r->background_class = static_cast<int32_t>(p);
      // When the skin has no frame class, the dialog takes the background class's own size.
      if (skin().other[1] == 0) {
        r->width = class_width(r->background_class);
        r->height = class_height(r->background_class);
      }
      r->no_icon = 1;
      // A custom background always gets OK and Cancel; the buttons are rebuilt only when the kind
      // actually changes.
      if (r->kind != kDialogOkCancel) {
        r->kind = kDialogOkCancel;
        rebuild_buttons(dialog, r);
      }
      break;
    case DIALOG_SET_BUTTON_AREA:
      r->button_x = static_cast<int32_t>(p);
      r->button_y = static_cast<int32_t>(n);
      r->no_icon = 1;
      break;
    case DIALOG_SET_BUTTONS:
      r->kind = std::clamp(static_cast<int32_t>(p), 0, 6);
      // Kind 6 also drops the close box for good, since no_close_box is never cleared again.
      if (r->kind == kDialogNone) {
        r->no_close_box = 1;
        remove_child(dialog, kCloseBoxId);
      }
      rebuild_buttons(dialog, r);
      break;
    case DIALOG_SHOW:
      show(dialog, r, p);
      break;
    case DIALOG_ADD_BUTTON: {
      const int32_t count = button_count(r);
      auto* button = reinterpret_cast<Instance*>(p);
      // Refuses the 64th button, with -1, before the null check, so the last slot stays empty.
      if (count >= kDialogButtonSlots - 1) return -1;
      if (!button) break;
      list_button(dialog, r, count, button, static_cast<int32_t>(n));
      break;
    }
    case DIALOG_SET_TITLE:
      copy_text(r->title, kDialogTitleUnits, reinterpret_cast<const char16_t*>(p));
      // The title is laid out at once; message text copied straight into the record waits for the
      // next layout, e.g. from DIALOG_SHOW.
      layout(dialog, r);
      break;
    case DIALOG_SET_RESULT:
      r->result = p;
      break;
    case DIALOG_GET_RESULT:
      return r->result;
    case DIALOG_CLOSE:
      close_dialog(dialog, reinterpret_cast<Instance*>(p), n);
      break;
    case DIALOG_KEEP_ON_CLOSE:
      r->remove_on_close = 0;
      break;
    case DIALOG_NO_ICON:
      r->no_icon = 1;
      break;
    case DIALOG_SET_BUTTON_TEXT:
      if (Instance* b = slot(r, n); b && p) button_set_text(b, reinterpret_cast<const char16_t*>(p));
      break;
    case DIALOG_SET_BUTTON_WIDTH:
      if (Instance* b = slot(r, n); b && p) {
        button_set_size(b, static_cast<int32_t>(p), kButtonHeight);
        // Only the row's start moves, using 10 px gaps; the buttons themselves move at the next
        // layout.
        if (r->kind != kDialogNone) r->button_x = (r->width - row_width(r)) / 2;
      }
      break;
    case DIALOG_NO_CLOSE_BOX:
      r->no_close_box = 1;
      remove_child(dialog, kCloseBoxId);
      break;
    case MSG_SET_SIZE:
      r->width = static_cast<int32_t>(p);
      r->height = static_cast<int32_t>(n);
      // Recentres the row for the new size; with message text, the layout that follows replaces
      // the size with one measured from the text.
      centre_button_row(r);
      layout(dialog, r);
      break;
    default:
      break;
  }
  return 0;
}

Instance* show_message_box(const char16_t* text, const char16_t* title, int32_t kind) {
  return show_message_box_cb(text, title, kind, nullptr);
}

Instance* show_message_box_cb(const char16_t* text, const char16_t* title, int32_t kind, ListenerProc callback) {
  // dialog_record gives null for a null dialog too, which covers a failed creation.
  Instance* dialog = new_dialog(10, 10);
  DialogRecord* r = dialog_record(dialog);
  if (!r) return nullptr;
  copy_text(r->text, kDialogTextUnits, text);
  // Kind comes before title and callback so the buttons exist when the title's layout places them;
  // the callback is set before the dialog is shown.
  send_message(dialog, dialog, DIALOG_SET_BUTTONS, kind, 0);
  if (title) send_message(dialog, dialog, DIALOG_SET_TITLE, reinterpret_cast<intptr_t>(title), 0);
  if (callback) send_message(dialog, dialog, DIALOG_SET_CALLBACK, reinterpret_cast<intptr_t>(callback), 0);
  send_message(dialog, dialog, DIALOG_SHOW, 1, 0);
  return dialog;
}

Instance* show_number_input(const char16_t* title, int32_t minimum, int32_t maximum, const char16_t* text) {
  Instance* dialog = input_dialog(u"numEdit");
  if (!dialog) return nullptr;
  Instance* input = find_child(dialog, kDialogInputId);
  send_message(dialog, input, NUMEDIT_SET_RANGE, minimum, maximum);
  // A null text shows as an empty field.
  send_message(dialog, input, NUMEDIT_SET_TEXT, reinterpret_cast<intptr_t>(text ? text : u""), 0);
  finish_input_dialog(dialog, title);
  return dialog;
}

int32_t get_number_input_value(Instance* dialog) {
  Instance* input = find_child(dialog, kDialogInputId);
  // -1 both without a numEdit and while its text is not a valid number.
  if (!input || !is_control_class(input, u"numEdit")) return -1;
  if (!send_message(input, input, NUMEDIT_IS_VALID, 0, 0)) return -1;
  return static_cast<int32_t>(send_message(input, input, NUMEDIT_GET_VALUE, 0, 0));
}

Instance* show_text_input(const char16_t* title, int32_t max_length, const char16_t* text) {
  Instance* dialog = input_dialog(u"textEdit");
  if (!dialog) return nullptr;
  Instance* input = find_child(dialog, kDialogInputId);
  send_message(dialog, input, TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(text ? text : u""), 0);
  send_message(dialog, input, TEXTEDIT_SET_MAX_LENGTH, max_length, 0);
  finish_input_dialog(dialog, title);
  return dialog;
}

int32_t get_text_input_text(Instance* dialog, char16_t* buffer, int32_t size) {
  Instance* input = find_child(dialog, kDialogInputId);
  if (!input || !is_control_class(input, u"textEdit")) return -1;
  // The dialog must still exist; after a close with remove_on_close the input is gone and this
  // gives -1.
  return static_cast<int32_t>(send_message(input, input, TEXTEDIT_GET_TEXT, reinterpret_cast<intptr_t>(buffer), size));
}

void load_dialog_skin(const SkinProperty* block) {
  // The block is copied, so the caller's block need not outlive this call.
  if (ControlsPart* part = controls_part(); part && block) part->dialog.skin = *block;
}

namespace {

// Listener on NT_DIALOG_CLOSED: the notification's p is the dialog's result, i.e. the record made
// below.
intptr_t free_dialog_record(int32_t, Instance*, Instance*, intptr_t record, intptr_t) {
  pool_free(stage_pool(), reinterpret_cast<void*>(record));
  return 0;
}

}  // namespace

void* attach_dialog_record(Instance* dialog, size_t size) {
  // The record replaces whatever result the dialog had; the listener gives it back to the pool
  // when the dialog is destroyed.
  void* record = pool_calloc(stage_pool(), size);
  if (record == nullptr) return nullptr;
  send_message(dialog, dialog, DIALOG_SET_RESULT, reinterpret_cast<intptr_t>(record), 0);
  add_listener(dialog, dialog, NT_DIALOG_CLOSED, &free_dialog_record);
  return record;
}

// Skin "other" 0 sets the width of each button made by kind; zero falls back to 70 px.
int32_t dialog_button_width() { return skin().other[0] ? skin().other[0] : 70; }

}  // namespace kv::ui
