/*
 * Builds and drives the single tip popup, a sprite under the root. It holds a text object (id 1),
 * five drop-shadow pieces (ids 5, 8, 9, 10, 11) and, while a markup is shown, a markup sprite (id
 * 2). create_tip_popup allocates the TipData record and stores it both as the popup's control data
 * and in the controls part. tip_message_proc switches between text mode, where the box follows the
 * text object's size, and markup mode, where tip_set_markup draws the box at the header size and
 * builds child text and image instances. Every change of content size must redraw the box and
 * relay the shadow with the same width and height. The destroy handler detaches the record and
 * frees it.
 */
#include "libplenzo/controls/tip/tip_popup.h"

#include <algorithm>

#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/controls/tip/sprite_markup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/render/render.h"

namespace kv::ui {

namespace {

constexpr Rgba kBoxLine{142, 170, 206, 255};
constexpr Rgba kBoxFill{233, 242, 255, 255};
constexpr int32_t kCornerRows[4] = {0, 6, 12, 18};
constexpr int32_t kEdgeRows[4] = {24, 30, 36, 42};
constexpr int32_t kMaxMarkupImages = 5;

TipData* data_of(Instance* popup) {
  return popup && popup->container ? static_cast<TipData*>(popup->container->control_data) : nullptr;
}

// Control data is cleared before the free. The controls part's pointers are cleared only while
// they still refer to this popup or record, so a newer popup keeps its own.
int32_t tip_event(int32_t event, Instance* popup, intptr_t, intptr_t) {
  if (event != kEventDestroy) return 0;
  TipData* d = data_of(popup);
  popup->container->control_data = nullptr;
  if (ControlsPart* part = controls_part()) {
    if (d == part->tip.data) part->tip.data = nullptr;
    if (popup == part->tip.popup) part->tip.popup = nullptr;
  }
  free_tip_data(d);
  return 0;
}

// Scales are 16.16 fixed point: with a class 6 px wide, w = 3 gives sx = 3 * 0x10000 / 6 = 0x8000,
// that is 0.5. The width and height are first cut to 16 bits. The content transform picks the
// strip band at `row`, and `stretch` adds 3.0 to its vertical scale.
void size_piece(Instance* piece, int32_t w, int32_t h, int32_t row, bool stretch) {
  if (!piece) return;
  const int32_t cw = class_width(kShadowClass), ch = class_height(kShadowClass);
  const int64_t w16 = static_cast<int16_t>(w), h16 = static_cast<int16_t>(h);
  // Without the skin class there is nothing to divide by: scale 1.0.
  const auto sx = static_cast<int32_t>(cw ? w16 * 0x10000 / cw : 0x10000);
  const auto sy = static_cast<int32_t>(ch ? h16 * 0x10000 / ch : 0x10000);
  piece->matrix.kind = kMatrixScale;
  piece->matrix.sx = sx;
  piece->matrix.sy = sy;
  set_content_transform(piece, 0, row, sx, stretch ? sy + 0x30000 : sy, kMatrixScale);
  mark_dirty(piece);
}

// Text mode again: the markup goes, the text object shows.
void leave_markup(TipData* d) {
  if (!d || !d->markup) return;
  remove_instance(&d->markup);
  d->markup = nullptr;
  d->markup_mode = 0;
  show_instance(d->text_object, 1);
}

// Box and shadow around the text object's size plus a pixel on each side.
void fit_box_to_text(Instance* popup, TipData* d) {
  int32_t w = 0, h = 0;
  if (TextField* f = text_field_of(d->text_object)) get_text_field_size(f, &w, &h);
  draw_tip_box(popup, w + 2, h + 2);
  layout_tip_shadow(popup, w + 2, h + 2);
}

// No records means no markup sprite, and the caller then stays in text mode. Ids run on from 1
// through the texts and then the images.
void build_markup(Instance* popup, TipData* d) {
  const int32_t text_count = array_count(&d->texts), image_count = array_count(&d->images);
  if (text_count == 0 && image_count == 0) return;
  d->markup = create_instance(find_control_class(u"normalSprite"), popup, 0, 0, kCreateVisible, 2);
  if (!d->markup) return;
  int32_t id = 1;
  for (int32_t i = 0; i < text_count; ++i) {
    const auto* m = static_cast<const MarkupText*>(array_at(&d->texts, i, sizeof(MarkupText)));
    Instance* t = create_instance(kTipTextClass, d->markup, m->xpos, m->ypos, kCreateVisible, id++);
    TextField* f = text_field_of(t);
    if (!f) continue;
    set_text_no_background(f, 1);
    const Rgba colour{m->r, m->g, m->b, 255};
    add_text_style(f, u"arial", m->height, m->italic, m->bold, &colour);
    set_text(f, m->text, m->text_length, kInsertReplace);
  }
  // Only five image classes exist (0x4401 to 0x4405), so images after the fifth are dropped.
  for (int32_t i = 0; i < std::min(image_count, kMaxMarkupImages); ++i) {
    const auto* m = static_cast<const MarkupImage*>(array_at(&d->images, i, sizeof(MarkupImage)));
    Instance* image = create_instance(kMarkupImageClass + i, d->markup, m->xpos, m->ypos, kCreateVisible, id++);
    if (!image) continue;
    // Image slots are 64 px square: width 32 gives sx = 32 * 0x10000 / 64 = 0x8000.
    if (m->width != 64 || m->height != 64) {
      image->matrix.kind = kMatrixScale;
      image->matrix.sx = static_cast<int32_t>(int64_t{m->width} * 0x10000 / 64);
      image->matrix.sy = static_cast<int32_t>(int64_t{m->height} * 0x10000 / 64);
    }
    if (!m->path) continue;  // the slot keeps its own picture
    // path_length is at most kMarkupPathUnits - 1, so the zero-filled buffer always ends with a
    // terminator.
    char16_t path[kMarkupPathUnits] = {};
    std::copy(m->path, m->path + m->path_length, path);
    int32_t fw = -1, fh = -1;
    replace_instance_bitmap(image, path, &fw, &fh);
    if (fw <= 0 || fh <= 0) break;  // unreadable: what is built stays, nothing more
    // A bitmap already at the requested size is only translated. A 128 px wide bitmap shown at
    // width 64 gets a content scale of 64 * 0x10000 / 128 = 0x8000.
    if (fw == m->width && fh == m->height)
      set_content_transform(image, 0, 0, 0x10000, 0x10000, kMatrixTranslate);
    else
      set_content_transform(image, 0, 0, static_cast<int32_t>(int64_t{m->width} * 0x10000 / fw),
                            static_cast<int32_t>(int64_t{m->height} * 0x10000 / fh), kMatrixScale);
  }
}

}  // namespace

void free_tip_data(TipData* d) {
  if (!d) return;
  array_free(&d->texts);
  array_free(&d->images);
  delete d;
}

// The popup starts hidden and gets its handlers before the shadow pieces are built. The pieces are
// created as 3 x 3 at the origin and are placed only when layout_tip_shadow first runs.
void create_tip_popup() {
  ControlsPart* part = controls_part();
  if (!part) return;
  Instance* popup = create_instance(find_control_class(u"normalSprite"), get_root(), 80, 85, kCreateVisible,
                                    kTipPopupId);
  if (!popup) return;
  free_tip_data(part->tip.data);  // of a stage that ended without destroying its popup
  part->tip.popup = popup;
  Instance* text = create_instance(kTipTextClass, popup, 1, 1, kCreateVisible, 1);
  // The record is owned through part->tip.data, and the popup's control data points to the same
  // record.
  TipData* d = part->tip.data = new TipData{};
  d->popup = popup;
  d->text_object = text;
  array_init(&d->texts, sizeof(MarkupText));
  array_init(&d->images, sizeof(MarkupImage));
  popup->container->control_data = d;
  if (TextField* f = text_field_of(text)) set_text_no_background(f, 1);
  tip_set_visible(popup, 0);
  set_message_proc(popup, &tip_message_proc);
  set_event_handler(popup, kEventDestroy, &tip_event);
  create_shadow_corner(popup, 0, 0, kCreateVisible, 11, 3, 3, 3);
  create_shadow_corner(popup, 0, 0, kCreateVisible, 10, 3, 3, 2);
  create_shadow_corner(popup, 0, 0, kCreateVisible, 5, 3, 3, 1);
  create_shadow_edge(popup, 0, 0, kCreateVisible, 8, 6, 6, 2);
  create_shadow_edge(popup, 0, 0, kCreateVisible, 9, 6, 6, 3);
}

Instance* get_tip_popup() {
  const ControlsPart* part = controls_part();
  return part ? part->tip.popup : nullptr;
}

intptr_t send_tip(int32_t message, intptr_t p, intptr_t n) {
  Instance* popup = get_tip_popup();
  return popup ? send_message(popup, popup, message, p, n) : 0;
}

// Every message answers 0, including messages the popup does not handle and calls made when the
// popup has no record.
intptr_t tip_message_proc(int32_t message, Instance*, Instance* popup, intptr_t p, intptr_t n) {
  TipData* d = data_of(popup);
  if (!d) return 0;
  TextField* f = text_field_of(d->text_object);
  switch (message) {
    case TIP_SET_TEXT: {
      leave_markup(d);
      const auto* text = reinterpret_cast<const char16_t*>(p);
      if (f) set_text(f, text, text_units(text), kInsertReplace);
      fit_box_to_text(popup, d);
      mark_dirty(popup);
      break;
    }
    case TIP_SET_ALIGNMENT:
      if (f) set_alignment(f, static_cast<int32_t>(p));
      break;
    case TIP_WRAP_TO_WIDTH:
    case TIP_WRAP_BALANCED: {
      if (!f) break;
      int32_t width = static_cast<int32_t>(p);
      if (message == TIP_WRAP_BALANCED) {
        int32_t w = 0, h = 0;
        get_text_extent(f, &w, &h);
        // The wrap width comes from the text's current extent, so wrapping again starts from the
        // already wrapped extent.
        width = golden_wrap_width(w, h);
      }
      wrap_to_width(f, width);
      fit_box_to_text(popup, d);
      mark_dirty(popup);
      break;
    }
    case TIP_MOVE:
      move_instance(popup, static_cast<int32_t>(p), static_cast<int32_t>(n));
      mark_dirty(popup);
      break;
    case TIP_SHOW:
      tip_set_visible(popup, static_cast<int32_t>(p));
      break;
    case TIP_SET_COLOR:
      // p is read as four bytes in order R, G, B, A. A null p changes nothing.
      if (f && p) {
        const auto* c = reinterpret_cast<const uint8_t*>(p);
        const Rgba colour{c[0], c[1], c[2], c[3]};
        set_text_color(f, &colour);
      }
      break;
    case TIP_SET_MARKUP:
      tip_set_markup(popup, reinterpret_cast<const char16_t*>(p));
      break;
    default:
      break;
  }
  return 0;
}

void draw_tip_box(Instance* popup, int32_t w, int32_t h) {
  clear_drawing(popup);
  draw_path(popup, kPathLineStyle, &kBoxLine, 1);
  draw_path(popup, kPathFillStyle, &kBoxFill);
  // With w = 10 and h = 8 the outline runs (2,0), (9,0), (10,1), (10,6), (8,8), (1,8), (0,7),
  // (0,2), back to (2,0). The top-left and bottom-right corners are cut by two pixels, the other
  // two by one.
  const int32_t points[][2] = {{2, 0}, {w - 1, 0}, {w, 1}, {w, h - 2}, {w - 2, h}, {1, h}, {0, h - 1}, {0, 2}, {2, 0}};
  draw_path(popup, kPathMoveTo, points[0][0], points[0][1]);
  for (size_t i = 1; i < sizeof points / sizeof points[0]; ++i) draw_path(popup, kPathLineTo, points[i][0], points[i][1]);
  draw_path(popup, kPathEndFill);
  draw_path(popup, kPathEndLine);
}

void layout_tip_shadow(Instance* popup, int32_t w, int32_t h) {
  auto place = [popup](int32_t id, int32_t x, int32_t y) {
    if (Instance* piece = find_child(popup, id)) move_instance(piece, x, y);
  };
  // The corners sit one pixel outside the box. The bottom and right edges start two pixels in and
  // are two pixels shorter than the box.
  place(11, w - 1, -1);  // corner 3, top right
  place(10, -1, h - 1);  // corner 2, bottom left
  place(5, w, h);        // corner 1, bottom right
  if (Instance* bottom = find_child(popup, 8)) {
    move_instance(bottom, 2, h);
    set_shadow_edge_size(bottom, w - 2, 3, 2);
  }
  if (Instance* right = find_child(popup, 9)) {
    move_instance(right, w, 2);
    set_shadow_edge_size(right, 3, h - 2, 3);
  }
  mark_dirty(popup);
}

void tip_set_visible(Instance* popup, int32_t show) {
  if (!popup || !popup->container) return;
  Container* c = popup->container;
  const bool visible = !(c->flags & kContainerHidden);
  // When the state is already the one asked for, the function returns before it raises the popup
  // or marks it dirty again.
  if ((show != 0) == visible) return;
  if (show) {
    c->flags &= ~kContainerHidden;
    bring_to_front(popup);
  } else {
    c->flags |= kContainerHidden;
  }
  mark_container_dirty(c);
}

void tip_set_markup(Instance* popup, const char16_t* markup) {
  TipData* d = data_of(popup);
  if (!d) return;
  leave_markup(d);
  const char16_t *header_end = nullptr, *first = nullptr, *end = nullptr;
  // When the markup does not split, the box and shadow keep their old size. With an empty list, or
  // a list that yields no records, the box takes the header size while the text object stays
  // shown.
  if (split_sprite_markup(markup, &header_end, &first, &end)) {
    int32_t w = 100, h = 100;
    parse_markup_size(markup, header_end, &w, &h);
    draw_tip_box(popup, w, h);
    layout_tip_shadow(popup, w, h);
    if (first < end) {
      parse_sprite_markup(first, end, &d->texts, &d->images);
      build_markup(popup, d);
      if (d->markup) {
        d->markup_mode = 1;
        show_instance(d->text_object, 0);
      }
    }
  }
  mark_dirty(popup);
}

Instance* create_shadow_corner(Instance* parent, int32_t x, int32_t y, uint32_t flags, int32_t id, int32_t w,
                               int32_t h, int32_t index) {
  Instance* piece = create_instance(kShadowClass, parent, x, y, flags, id);
  set_shadow_corner_size(piece, w, h, index);
  return piece;
}

Instance* create_shadow_edge(Instance* parent, int32_t x, int32_t y, uint32_t flags, int32_t id, int32_t w,
                             int32_t h, int32_t index) {
  Instance* piece = create_instance(kShadowClass, parent, x, y, flags, id);
  set_shadow_edge_size(piece, w, h, index);
  return piece;
}

void set_shadow_corner_size(Instance* piece, int32_t w, int32_t h, int32_t index) {
  // An index outside 0 to 3 is clamped, so any value selects one of the four bands.
  size_piece(piece, w, h, kCornerRows[std::clamp(index, 0, 3)], false);
}

void set_shadow_edge_size(Instance* piece, int32_t w, int32_t h, int32_t index) {
  index = std::clamp(index, 0, 3);
  // Edges 0 and 3 take the band one row lower and are stretched 3 more vertically.
  const bool outer = index == 0 || index == 3;
  size_piece(piece, w, h, kEdgeRows[index] + (outer ? 1 : 0), outer);
}

}  // namespace kv::ui
