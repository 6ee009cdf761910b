// Labels and the rectangle drawing functions.
#include "libplenzo/controls/basic/label.h"

#include <vector>

#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/render/render.h"

namespace kv::ui {

Instance* create_label(Instance* parent, int32_t x, int32_t y, int32_t id) {
  Instance* label = create_instance(kLabelTextClass, parent, x, y, kCreateVisible, id);
  TextField* f = text_field_of(label);
  if (!f) return label;
  set_text_no_background(f, 1);
  set_text_field_size(f, 100, 15);
  set_message_proc(label, &label_proc);
  add_listener(label, label, NT_TEXT_BEFORE_SET, &expand_breaks);
  return label;
}

std::u16string fitted_label_text(const char16_t* text, int32_t count, int32_t width, bool bold) {
  return fitted_text(text, count, width, u"arial", 12, bold);
}

int32_t label_text_width(const char16_t* text, int32_t count, bool bold) {
  render_set_font(u"arial", 0, bold ? 1 : 0);
  render_set_font_size(12);
  int32_t pen = 0, extent = 0;
  for (int32_t i = 0; i < count; ++i) pen += render_char_advance(text[i], &extent);
  return pen;
}

std::u16string fitted_text(const char16_t* text, int32_t count, int32_t width, const char16_t* face, int32_t size,
                           bool bold) {
  constexpr char16_t kEllipsis = u'\u2026';
  render_set_font(face, 0, bold ? 1 : 0);
  render_set_font_size(size);
  std::vector<int32_t> ends;  // the pen after each character
  int32_t pen = 0, extent = 0;
  for (int32_t i = 0; i < count; ++i) ends.push_back(pen += render_char_advance(text[i], &extent));
  if (count == 0 || ends.back() <= width) return std::u16string(text, size_t(count));
  const int32_t budget = width - render_char_advance(kEllipsis, &extent);
  int32_t keep = 0;
  while (keep < count && ends[size_t(keep)] <= budget) ++keep;
  while (keep > 0 && text[keep - 1] == u' ') --keep;
  return std::u16string(text, size_t(keep)) + kEllipsis;
}

intptr_t label_proc(int32_t message, Instance*, Instance* target, intptr_t p, intptr_t n) {
  TextField* f = text_field_of(target);
  if (!f) return 0;
  switch (message) {
    case LABEL_SET_FONT: {
      const auto* font = reinterpret_cast<const LabelFont*>(n);
      if (!font) break;
      const Rgba colour{font->red, font->green, font->blue, font->alpha};
      set_text_font(f, reinterpret_cast<const char16_t*>(p), font->size, font->italic, font->bold, &colour);
      break;
    }
    case LABEL_SET_TEXT:
      set_text(f, reinterpret_cast<const char16_t*>(p), static_cast<int32_t>(n), kInsertReplace);
      break;
    case LABEL_SET_COLOR:
      set_text_color(f, reinterpret_cast<const Rgba*>(p));
      break;
    case LABEL_SET_BACKGROUND:
      set_text_background(f, reinterpret_cast<const Rgba*>(p));
      break;
    case LABEL_SET_NO_BACKGROUND:
      set_text_no_background(f, static_cast<int32_t>(p));
      break;
    case LABEL_SET_BOLD_ITALIC:
      set_text_font(f, nullptr, -1, static_cast<int32_t>(n), static_cast<int32_t>(p), nullptr);
      break;
    case LABEL_AUTOSIZE_BALANCED: {
      set_autosize(f);
      int32_t w = 0, h = 0;
      get_text_extent(f, &w, &h);
      wrap_to_width(f, golden_wrap_width(w, h));
      break;
    }
    case LABEL_AUTOSIZE:
      set_autosize(f);
      break;
    case LABEL_WRAP_TO_WIDTH:
      set_autosize(f);
      wrap_to_width(f, static_cast<int32_t>(p));
      break;
    case LABEL_SET_FONT_SIZE:
      set_text_font(f, nullptr, static_cast<int32_t>(p), -1, -1, nullptr);
      break;
    case LABEL_SET_WRAP:
      set_wrap(f, static_cast<int32_t>(p));
      return 0;  // the only message that leaves the redraw to others
    case MSG_SET_SIZE:
      set_text_field_size(f, static_cast<int32_t>(p), static_cast<int32_t>(n));
      break;
    default:
      return 0;
  }
  mark_container_dirty(target->container);
  return 0;
}

void fill_rectangle(Instance* instance, Rgba colour, int32_t left, int32_t top, int32_t bottom, int32_t right) {
  draw_path(instance, kPathFillStyle, &colour);
  draw_path(instance, kPathMoveTo, left, top);
  draw_path(instance, kPathLineTo, right, top);
  draw_path(instance, kPathLineTo, right, bottom);
  draw_path(instance, kPathLineTo, left, bottom);
  draw_path(instance, kPathLineTo, left, top);
  draw_path(instance, kPathEndFill);
}

void stroke_rectangle(Instance* instance, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  draw_path(instance, kPathMoveTo, x0, y0);
  draw_path(instance, kPathLineTo, x1, y0);
  draw_path(instance, kPathLineTo, x1, y1);
  draw_path(instance, kPathLineTo, x0, y1);
  draw_path(instance, kPathLineTo, x0, y0);
}

void clear_instance_drawing(Instance* instance) { clear_drawing(instance); }

int32_t next_class_id_after_used(int32_t n) {
  Stage* stage = current_stage();
  if (!stage) return n + 1;
  int32_t id = n;
  while (id < 0xFFFF && get_class_record(stage, id)) ++id;
  return id + 1;
}

}  // namespace kv::ui
