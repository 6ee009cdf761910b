/*
 * Builds push buttons and check boxes on "BT_CTL" instances: make_button creates the instance,
 * allocates a zeroed ButtonRecord from the stage pool, hangs it on the container as control data
 * and adds the label child, and then each creator adds its own children, runs layout and, for push
 * buttons, draws the normal look. button_create registers button_event for eleven events plus
 * button_proc as the message procedure, and both find the record again through button_record.
 * Events and messages redraw through draw_look or draw_mark, move the focus frame in and out of
 * view and raise NT_CLICKED or NT_ESCAPE. Slice heights and label colours come from the skin in
 * the controls part, which load_button_skin fills, and kEventDestroy frees the record.
 */
#include "libplenzo/controls/button/button.h"

#include <algorithm>
#include <cstring>

#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/pool/pool.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace {

// Falls back to no_skin() when there is no controls part, so button_unit_height and
// button_label_colour still have a skin to read.
const SkinProperty& skin() {
  const ControlsPart* part = controls_part();
  return part ? part->button.skin : no_skin();
}

enum Look { kLookNormal, kLookHover, kLookPressed, kLookDisabled };
// The strip row each slice (left, middle, right) shows, by look. Disabled
// and pressed buttons have caps of their own: with the hover rows a disabled
// button would look lit under the mouse while nothing can press it, and a
// pressed face would end in the hover face's edges.
constexpr int32_t kRows[4][3] = {{0, 2, 1}, {3, 5, 4}, {10, 6, 11}, {7, 9, 8}};

// A style with any of its low four bits set, such as kButtonCheckBox (0x2), is not a push button.
bool is_push(const ButtonRecord* r) { return (r->style & 0xF) == 0; }

TextField* label_field(const ButtonRecord* r) { return text_field_of(r->label); }

// Child ids 1 to 3 are created anew on each call, and a strip row becomes a vertical content
// offset: with a unit height of 22, row 5 is offset 110. Scales are written with 0x10000 standing
// for one, which is what sy keeps, so only the width stretches.
void slice(Instance* button, int32_t id, int32_t x, int32_t row, int32_t scale) {
  Instance* s = create_instance(kButtonSlices, button, x, 0, kCreateVisible, id);
  if (!s) return;
  const int32_t offset = row * button_unit_height();
  if (scale == 1) {
    set_content_offset(s, 0, offset);
    return;
  }
  s->matrix.kind = kMatrixScale;
  s->matrix.sx = scale * 0x10000;
  s->matrix.sy = 0x10000;
  set_content_transform(s, 0, offset, scale * 0x10000, 0x10000, kMatrixScale);
}

// The look at width w: left slice at 0, middle from 3 stretched by the
// whole number (w - 3) / 3, right slice at w - 3.
void draw_look(ButtonRecord* r, Look look, int32_t w) {
  // Check boxes have no slices, so every draw_look call on them does nothing.
  if (!is_push(r)) return;
  slice(r->instance, 1, 0, kRows[look][0], 1);
  // For w = 100 the middle slice starts at 3 and is stretched 32 times, and the right cap sits at
  // 97.
  slice(r->instance, 2, 3, kRows[look][1], (w - 3) / 3);
  slice(r->instance, 3, w - 3, kRows[look][2], 1);
  mark_dirty(r->instance);
}

void set_label_colour(ButtonRecord* r, bool enabled) {
  const Rgba colour = button_label_colour(enabled);
  if (TextField* f = label_field(r)) set_text_color(f, &colour);
}

void read_label_size(ButtonRecord* r) {
  // Both are zeroed first, so a label without a text field is laid out as 0 x 0.
  r->label_width = r->label_height = 0;
  if (TextField* f = label_field(r)) get_text_extent(f, &r->label_width, &r->label_height);
}

// The focus rectangle from two horizontal and two vertical pieces.
void build_focus(ButtonRecord* r) {
  Instance* frame = r->focus;
  if (!frame) return;
  move_instance(frame, r->focus_x, r->focus_y);
  // Half sizes are rounded up. For a 41 x 15 frame, hw = 21 and hh = 8: the bottom edge goes to y
  // 16 and the right edge to x 42.
  const int32_t hw = (r->focus_width + 1) / 2, hh = (r->focus_height + 1) / 2;
  auto piece = [frame](int32_t cls, int32_t id, int32_t x, int32_t y, int32_t sx, int32_t sy) {
    Instance* p = create_instance(cls, frame, x, y, kCreateVisible, id);
    if (!p) return;
    p->matrix.kind = kMatrixScale;
    p->matrix.sx = sx * 0x10000;
    p->matrix.sy = sy * 0x10000;
    set_content_transform(p, 0, 0, sx * 0x10000, sy * 0x10000, kMatrixScale);
  };
  piece(kFocusPieceH, 1, 0, 0, hw, 1);
  piece(kFocusPieceH, 2, 0, 2 * hh, hw, 1);
  piece(kFocusPieceV, 3, 0, 0, 1, hh);
  piece(kFocusPieceV, 4, 2 * hw, 0, 1, hh);
}

void layout_push(ButtonRecord* r) {
  // make_button sets both bits of an alignment that has none, so only a lone Left, Right, Top or
  // Bottom bit moves the label, and both bits fall through to centring. For width 80 and label
  // width 40: centred gives 20, Right gives 37, and a label wider than the button gives 3.
  const uint32_t h_align = r->style & 0x300, v_align = r->style & 0xC00;
  int32_t lx = (r->width - r->label_width) / 2;
  if (h_align == kButtonLabelLeft) lx = 3;
  if (h_align == kButtonLabelRight) lx = r->width < r->label_width ? 3 : r->width - r->label_width - 3;
  int32_t ly = (r->height - r->label_height) / 2;
  if (v_align == kButtonLabelTop) ly = 3;
  if (v_align == kButtonLabelBottom) ly = r->height < r->label_height ? 3 : r->height - r->label_height - 3;
  // The icon and the label are centred together on the old lx. With a 16 px icon and lx = 20, the
  // icon goes to 12 and the label to 28. The icon is also centred vertically on the label.
  if (r->icon) {
    r->icon_x = lx - r->icon_width / 2;
    lx += r->icon_width / 2;
    r->icon_y = ly - (r->icon_height - r->label_height) / 2;
    move_instance(r->icon, r->icon_x, r->icon_y);
  }
  if (r->background) {
    // The background picture is clipped to a 3 px inset, so it stays inside the slice edges.
    r->clip_x0 = 3;
    r->clip_y0 = 3;
    r->clip_x1 = r->width - 3;
    r->clip_y1 = r->height - 3;
    const Rect clip{r->clip_x0, r->clip_y0, r->clip_x1, r->clip_y1};
    set_container_clip(r->background, &clip);
  }
  r->label_x = lx;
  r->label_y = ly;
  // Starting icon_width left of the shifted label puts the frame at icon_x (28 - 16 = 12 above),
  // so it covers both the icon and the label.
  r->focus_x = lx - r->icon_width;
  r->focus_y = ly;
  r->focus_width = r->label_width + r->icon_width;
  r->focus_height = r->label_height;
  build_focus(r);
  move_instance(r->label, lx, ly);
}

void draw_mark(ButtonRecord* r) {
  // The mark is always child id 1, in the on or off class chosen by the checked flag.
  create_instance(r->checked ? kCheckMarkOn : kCheckMarkOff, r->instance, r->mark_x, r->mark_y, kCreateVisible, 1);
  mark_dirty(r->instance);
}

void layout_check_box(ButtonRecord* r) {
  r->label_x = 19;
  r->label_y = 0;
  move_instance(r->label, r->label_x, r->label_y);
  r->mark_x = 0;
  // Centres the 13 px high mark on the label: a 15 px label gives mark_y = 1. The label sits at x
  // 19, to the right of the mark.
  r->mark_y = (r->label_height - 13) / 2;
  r->focus_x = r->label_x;
  r->focus_y = r->label_y;
  r->focus_width = r->label_width;
  r->focus_height = r->label_height;
  build_focus(r);
  draw_mark(r);
}

void layout(ButtonRecord* r) {
  if (is_push(r))
    layout_push(r);
  else
    layout_check_box(r);
}

void set_cursor(int32_t id) { kv::host::set_cursor_shape(id); }

void notify_clicked(ButtonRecord* r, intptr_t p, intptr_t n) { notify_listeners(r->instance, NT_CLICKED, p, n); }

// For key events, x is the key code and y is passed on unchanged. For clicks, both are handed to
// the NT_CLICKED listeners.
int32_t button_event(int32_t event, Instance* button, intptr_t x, intptr_t y) {
  ButtonRecord* r = button_record(button);
  if (!r) return 0;
  if (event == kEventDestroy) {
    // control_data is cleared before the record is freed, so button_record and every handler
    // return early afterwards.
    button->container->control_data = nullptr;
    pool_free(stage_pool(), r);
    return 0;
  }
  // A disabled button takes nothing but the focus loss that hides its frame.
  if (r->disabled && event != kEventFocusLost) return 0;
  const bool push = is_push(r);
  switch (event) {
    // Dragging back onto a held button shows the pressed look again, and dragging off it shows the
    // normal look.
    case kEventDragOut:
      if (push) draw_look(r, kLookNormal, r->width);
      set_cursor(kv::host::kCursorArrow);
      break;
    case kEventDragIn:
      if (push) draw_look(r, kLookPressed, r->width);
      set_cursor(kv::host::kCursorHand);
      break;
    case kEventKeyDown:
      // Return clicks a push button, with kKeyReturn as the notice's p. Space toggles a check box.
      // Escape is raised by either kind.
      if (push && x == kv::host::kKeyReturn) {
        notify_clicked(r, kv::host::kKeyReturn, y);
      } else if (!push && x == kv::host::kKeySpace) {
        set_checked(button, !r->checked);
      } else if (x == kv::host::kKeyEscape) {
        // As a text field says it: the dialog around the button answers it.
        notify_listeners(button, NT_ESCAPE, reinterpret_cast<intptr_t>(button),
                         reinterpret_cast<intptr_t>(get_parent(button)));
      }
      break;
    case kEventTargetPress:
      if (push) draw_look(r, kLookPressed, r->width);
      break;
    case kEventClick:
      if (push) {
        draw_look(r, kLookNormal, r->width);
      } else {
        set_checked(button, !r->checked);
      }
      notify_clicked(r, x, y);  // last: a listener may remove the button
      break;
    case kEventReleaseOutside:
      if (push) draw_look(r, kLookNormal, r->width);
      break;
    case kEventHoverEnd:
      if (push) draw_look(r, kLookNormal, r->width);
      set_cursor(kv::host::kCursorArrow);
      break;
    case kEventHover:
      if (push) draw_look(r, kLookHover, r->width);
      set_cursor(kv::host::kCursorHand);
      break;
    case kEventFocusLost:
      // The focus frame is created hidden, so it shows only between focus gained and focus lost.
      if (r->focus) show_instance(r->focus, 0);
      break;
    case kEventFocusGained:
      if (r->focus) show_instance(r->focus, 1);
      break;
    default:
      break;
  }
  return 0;
}

// Steps 1, 2 and 4 of both creators: the instance, its record and its label.
ButtonRecord* make_button(Instance* parent, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
                          int32_t id, const char16_t* text, int32_t margin) {
  // Instance kinds from kClassShape up are refused. Both "BT_CTL" and "BT_CTL_FOCUS" must be
  // registered, even though the focus class is looked up again later.
  if (!parent || !parent->container || parent->kind >= kClassShape) return nullptr;
  const int32_t cls = find_control_class(u"BT_CTL");
  if (cls == 0 || find_control_class(u"BT_CTL_FOCUS") == 0) return nullptr;
  Instance* b = create_instance(cls, parent, x, y, kCreateVisible, id);
  if (!b) return nullptr;
  auto* r = static_cast<ButtonRecord*>(pool_calloc(stage_pool(), sizeof(ButtonRecord)));
  if (!r) return nullptr;
  r->instance = b;
  r->parent = parent;
  r->width = width;
  r->height = height;
  r->x = x;
  r->y = y;
  r->style = style;
  r->margin = margin;
  // The record is attached before the label is made, so button_record already finds it while the
  // children are built.
  b->container->control_data = r;
  if ((r->style & 0x300) == 0) r->style |= 0x300;
  if ((r->style & 0xC00) == 0) r->style |= 0xC00;
  r->label = create_instance(kButtonLabelClass, b, 0, 0, kCreateVisible, kButtonLabelId);
  if (TextField* f = label_field(r)) {
    set_text_no_background(f, 1);
    // text_units gives the length, so the text is not truncated to a fixed size here.
    set_text(f, text, text_units(text), kInsertReplace);
  }
  // The measured label size is what layout centres and aligns.
  read_label_size(r);
  return r;
}

void make_focus_frame(ButtonRecord* r) {
  // Flags of 0 create the frame invisible. build_focus fills it with its pieces during layout.
  r->focus = create_instance(find_control_class(u"BT_CTL_FOCUS"), r->instance, 0, 0, 0, kButtonFocusId);
}

}  // namespace

ButtonRecord* button_record(Instance* button) {
  // Only component-kind instances with a container have a record, and any other instance gives
  // null.
  if (!button || !button->container || button->kind != kClassComponent) return nullptr;
  return static_cast<ButtonRecord*>(button->container->control_data);
}

int32_t button_create(int32_t, Instance* button, intptr_t, intptr_t) {
  for (int32_t event : {kEventDragOut, kEventDragIn, kEventKeyDown, kEventTargetPress, kEventClick,
                        kEventReleaseOutside, kEventHoverEnd, kEventHover, kEventDestroy, kEventFocusLost,
                        kEventFocusGained})
    set_event_handler(button, event, &button_event);
  set_message_proc(button, &button_proc);
  return 0;
}

Instance* create_button(Instance* parent, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
                        int32_t id, const char16_t* text, int32_t icon_class, int32_t background_class) {
  // "BT_CTL_BG" must be registered even when the style asks for no background.
  if (find_control_class(u"BT_CTL_BG") == 0) return nullptr;
  ButtonRecord* r = make_button(parent, x, y, width, height, style, id, text, 3);
  if (!r) return nullptr;
  // The icon needs both the style bit and a nonzero class. Its size is read before layout so the
  // icon can be centred with the label.
  if ((r->style & kButtonIcon) && icon_class) {
    r->icon_width = class_width(icon_class);
    r->icon_height = class_height(icon_class);
    r->icon = create_instance(icon_class, r->instance, 0, 0, kCreateVisible, kButtonIconId);
  }
  if ((r->style & kButtonBackground) && background_class) {
    r->background = create_instance(find_control_class(u"BT_CTL_BG"), r->instance, 0, 0, kCreateVisible,
                                    kButtonBackgroundId);
    // The caller's picture goes in at (3, 3), matching the clip inset set in layout_push.
    create_instance(background_class, r->background, 3, 3, kCreateVisible, 1);
  }
  make_focus_frame(r);
  layout(r);
  draw_look(r, kLookNormal, r->width);
  return r->instance;
}

Instance* create_check_box(Instance* parent, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
                           int32_t id, const char16_t* text) {
  ButtonRecord* r = make_button(parent, x, y, width, height, style | kButtonCheckBox, id, text, 0);
  if (!r) return nullptr;
  make_focus_frame(r);
  layout(r);
  return r->instance;
}

intptr_t button_proc(int32_t message, Instance*, Instance* button, intptr_t p, intptr_t) {
  // MSG_SET_SIZE redraws at the width in p, keeping the disabled look when disabled. MSG_ENABLE
  // picks the look and label colour from p.
  ButtonRecord* r = button_record(button);
  if (!r) return 0;
  if (message == MSG_SET_SIZE) {
    draw_look(r, r->disabled ? kLookDisabled : kLookNormal, static_cast<int32_t>(p));
  } else if (message == MSG_ENABLE) {
    draw_look(r, p ? kLookNormal : kLookDisabled, r->width);
    set_label_colour(r, p != 0);
  }
  return 0;
}

int32_t button_set_size(Instance* button, int32_t width, int32_t height) {
  ButtonRecord* r = button_record(button);
  if (!r) return 1;
  r->width = width;
  r->height = height;
  // The record is laid out first. The message to the button itself then redraws the slices at the
  // new width. The result is 1 even when the instance is not a button.
  layout(r);
  send_message(button, button, MSG_SET_SIZE, width, height);
  mark_dirty(button);
  return 1;
}

int32_t button_get_size(Instance* button, int32_t* width, int32_t* height) {
  if (ButtonRecord* r = button_record(button)) {
    if (width) *width = r->width;
    if (height) *height = r->height;
  }
  return 1;
}

int32_t button_enable(Instance* button, int32_t enable) {
  ButtonRecord* r = button_record(button);
  if (!r) return 0;
  // was_enabled equals disabled only on a change: an enabled button being disabled gives 1 and 1.
  // Disabling also delivers a focus loss, which button_event still accepts while disabled, so the
  // frame is hidden.
  const int32_t was_enabled = r->disabled ? 0 : 1;
  const int32_t disabled = enable ? 0 : 1;
  button->container->disabled = disabled;
  r->disabled = disabled;
  if (was_enabled == disabled) {  // the state changed
    if (disabled) {
      send_message(button, button, MSG_ENABLE, 0, 0);
      deliver_event(current_stage(), button->container, kEventFocusLost, 0, 0);
    } else {
      send_message(button, button, MSG_ENABLE, enable, 0);
    }
  }
  mark_dirty(button);
  return was_enabled;
}

void button_set_text(Instance* button, const char16_t* text) {
  ButtonRecord* r = button_record(button);
  if (!r) return;
  if (TextField* f = label_field(r)) set_text(f, text, text_units(text), kInsertReplace);
  read_label_size(r);
  layout(r);
  mark_dirty(button);
}

int32_t button_get_text(Instance* button, char16_t* out, int32_t max_bytes) {
  ButtonRecord* r = button_record(button);
  TextField* f = r ? label_field(r) : nullptr;
  if (!f || !out || max_bytes <= 0) return 0;
  const char16_t* chars = nullptr;
  int32_t length = 0;
  get_text(f, &chars, &length);
  // max_bytes counts bytes, so 9 bytes allow 4 characters.
  const int32_t n = std::min(length, max_bytes / static_cast<int32_t>(sizeof(char16_t)));
  if (chars && n > 0) std::memcpy(out, chars, size_t(n) * sizeof(char16_t));
  return std::max(n, 0);
}

int32_t is_checked(Instance* button) {
  const ButtonRecord* r = button_record(button);
  // Push buttons always report 0, whatever their checked field holds.
  return r && (r->style & kButtonCheckBox) && r->checked ? 1 : 0;
}

void set_checked(Instance* button, int32_t value) {
  ButtonRecord* r = button_record(button);
  if (!r) return;
  // Only the lowest bit is kept. Push buttons store it without drawing anything.
  r->checked = value & 1;
  if (!is_push(r)) draw_mark(r);
}

void load_button_skin(const SkinProperty* block) {
  ControlsPart* part = controls_part();
  if (!block || !part) return;
  // The block is copied, so later reads go to the part's own copy. Class 0x6100 takes font 0, with
  // italic as flag 0x2 and bold as flag 0x1.
  part->button.skin = *block;
  const SkinFont& f = part->button.skin.fonts[0];
  define_skin_font_class(kButtonLabelClass, f, (f.italic ? 0x2 : 0) | (f.bold ? 0x1 : 0),
                         kTextReadOnly | kTextColour | kTextFont | kTextSizeFromText, part->button.face);
}

int32_t button_unit_height() { return skin().height; }

Rgba button_label_colour(bool enabled) {
  const SkinFont& f = skin().fonts[enabled ? 0 : 1];
  return Rgba{f.red, f.green, f.blue, f.alpha};
}

}  // namespace kv::ui
