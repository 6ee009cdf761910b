// The tip popup: the library's one small floating box with a drop shadow,
// showing a plain text or a picture composed from sprite markup. Users drive
// it with the tip messages (the popup as sender and target) and place it
// themselves; it never shows or hides itself. Also the drop-shadow pieces,
// which the dialog uses too.
#pragma once
#include <cstdint>

#include "array/dyn_array.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

enum TipMessage : int32_t {
  TIP_SET_TEXT = 1,       // p = NUL-terminated text: text mode, box and shadow follow its size
  TIP_SET_ALIGNMENT = 2,  // p = 0 left, 1 right, 2 centre
  TIP_WRAP_TO_WIDTH = 3,  // p = width
  TIP_WRAP_BALANCED = 4,  // wrapped near the golden ratio of its extent
  TIP_MOVE = 5,           // p = x, n = y (window px)
  TIP_SHOW = 6,           // p = 1 show (in front of the root's children), 0 hide
  TIP_SET_COLOR = 7,      // p = const uint8_t[4] R, G, B, A
  TIP_SET_MARKUP = 8,     // p = NUL-terminated sprite markup
};

// The popup's control data (C heap).
struct TipData {
  Instance* popup;
  Instance* text_object;  // id 1: plain texts
  Instance* markup;       // id 2 while a markup is shown
  int32_t markup_mode;
  DynArray texts;   // MarkupText
  DynArray images;  // MarkupImage
};

constexpr int32_t kShadowClass = 0x4700;
constexpr int32_t kMarkupImageClass = 0x4401;  // to 0x4405
constexpr int32_t kTipPopupId = 0xFFFF;

// Creates the popup under the root (register_control_classes runs it last).
void create_tip_popup();
// The popup, null before create_tip_popup. The installed context keeps the
// popup and its record; the record goes with the popup's destruction, with
// the next popup, or with the context.
Instance* get_tip_popup();
// Frees a popup record and what it owns (nothing for null).
void free_tip_data(TipData* data);
intptr_t tip_message_proc(int32_t message, Instance* sender, Instance* target, intptr_t p, intptr_t n);
// Sends a tip message to the popup (nothing without one).
intptr_t send_tip(int32_t message, intptr_t p, intptr_t n = 0);

// The box: one closed octagon, line (142, 170, 206), fill (233, 242, 255).
void draw_tip_box(Instance* popup, int32_t w, int32_t h);
void layout_tip_shadow(Instance* popup, int32_t w, int32_t h);
void tip_set_visible(Instance* popup, int32_t show);
void tip_set_markup(Instance* popup, const char16_t* markup);

// A piece of class 0x4700 showing one band of the shadow strip, scaled to
// w x h: corners 0 to 3 show the bands at rows 0, 6, 12, 18, edges the
// bands at 24, 30, 36, 42 (edges 0 and 3 one row lower and stretched 3
// more). Null when the class is missing.
Instance* create_shadow_corner(Instance* parent, int32_t x, int32_t y, uint32_t flags, int32_t id, int32_t w,
                               int32_t h, int32_t index);
Instance* create_shadow_edge(Instance* parent, int32_t x, int32_t y, uint32_t flags, int32_t id, int32_t w,
                             int32_t h, int32_t index);
void set_shadow_corner_size(Instance* piece, int32_t w, int32_t h, int32_t index);
void set_shadow_edge_size(Instance* piece, int32_t w, int32_t h, int32_t index);

}  // namespace kv::ui
