/*
 * Creates a background-less text-class label and changes its text or style. Each call goes through
 * the instance's text field and marks the label's container dirty so the change is redrawn. The
 * label runs expand_breaks before every text set, registered once at creation. Without a text
 * field the setters do nothing and make_caption_label returns the bare label.
 */
#include "libplenzo/controls/panel/caption_label.h"

#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/text/text_buffer.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"

namespace kv::ui {

Instance* make_caption_label(Instance* parent, int32_t x, int32_t y, int32_t id, int32_t w, int32_t h) {
  Instance* label = create_instance(kLabelTextClass, parent, x, y, kCreateVisible, id);
  TextField* f = text_field_of(label);
  if (!f) return label;
  set_text_no_background(f, 1);
  add_listener(label, label, NT_TEXT_BEFORE_SET, &expand_breaks);
  set_text_field_size(f, w, h);
  mark_container_dirty(label->container);
  return label;
}

void set_caption_text(Instance* label, const char16_t* text, int32_t count) {
  TextField* f = text_field_of(label);
  if (!f) return;
  // A negative count is measured up to the terminator; a null text then counts 0 and is replaced
  // by an empty string.
  if (count < 0) {
    count = 0;
    while (text && text[count]) ++count;
  }
  set_text(f, text ? text : u"", count, kInsertReplace);
  mark_container_dirty(label->container);
}

void set_caption_style(Instance* label, int32_t bold, int32_t italic, const Rgba& colour) {
  TextField* f = text_field_of(label);
  if (!f) return;
  set_text_font(f, nullptr, -1, italic, bold, nullptr);
  set_text_color(f, &colour);
  mark_container_dirty(label->container);
}

}  // namespace kv::ui
