// The grid's model, layout and drawing, and its model messages.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/grid/grid_internal.h"
#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/pool/pool.h"

namespace kv::ui {

using namespace grid_detail;

namespace {

const SkinProperty& skin() {
  // Without an installed context every skin colour, font and size reads as zero.
  const ControlsPart* part = controls_part();
  return part ? part->grid.skin : no_skin();
}
int32_t scroll_allowance() {
  const ControlsPart* part = controls_part();
  // Sixteen pixels stand in for the scroll bar without a context; load_grid_skin replaces it with
  // the scroll bar's real width.
  return part ? part->grid.allowance : 16;
}

// Built-in image tables chosen by grid_set_column_icons types 1 to 4, with 3, 3, 2 and 2 entries.
constexpr int32_t kStateTable1[] = {0x5208, 0x5205, 0x5207};
constexpr int32_t kStateTable2[] = {0x5208, 0x5205, 0x5206};
constexpr int32_t kStateTable3[] = {0x5205, 0x5207};
constexpr int32_t kStateTable4[] = {0x5205, 0x5206};
// Bit 16 of a row's owned mask marks the tip as a pool copy, apart from the per-column bits that
// mark owned cell texts.
constexpr uint32_t kTipOwned = 1u << 16;

// Skin colour slots as used here: 0 fill, 1 outer lines, 2 body lines, 3 selection, 4 odd-row
// stripe, 5 dividers.
Rgba colour(int index) {
  const uint8_t* c = skin().colors[index];
  return Rgba{c[0], c[1], c[2], c[3]};
}

// Font colour slots: 1 for a checked row's text, 2 for the header, 3 for a selected row's text.
Rgba font_colour(int slot) {
  const SkinFont& f = skin().fonts[slot];
  return Rgba{f.red, f.green, f.blue, f.alpha};
}

int32_t sprite_class() { return find_control_class(u"normalSprite"); }

char16_t* pool_units(int32_t units) {
  // Zeroed units from the stage pool, so a copy shorter than the buffer is already terminated;
  // null when the pool is full.
  return static_cast<char16_t*>(pool_calloc(stage_pool(), size_t(units) * sizeof(char16_t)));
}

void free_units(char16_t* p) {
  if (p) pool_free(stage_pool(), p);
}

// A pool copy of the text, sized to it; null for a null text.
char16_t* copy_text(const char16_t* text, int32_t* capacity) {
  // capacity is written only on success, e.g. "abc" gives a 4-unit buffer and capacity 4.
  if (!text) return nullptr;
  const int32_t n = text_units(text);
  char16_t* copy = pool_units(n + 1);
  if (!copy) return nullptr;
  std::memcpy(copy, text, size_t(n) * sizeof(char16_t));
  *capacity = n + 1;
  return copy;
}

// Writes `count` units and a terminator into *slot: a copied buffer grows
// to fit, a borrowed one takes at most capacity - 1 units.
void store_units(char16_t** slot, int32_t* capacity, bool owned, const char16_t* text, int32_t count) {
  // A null buffer or a negative count leaves the slot as it is.
  if (!*slot || count < 0) return;
  // An owned buffer is replaced by one of count + 1 units; if that fails, the old buffer stays and
  // the text is cut to fit it.
  if (owned && count + 1 > *capacity) {
    if (char16_t* grown = pool_units(count + 1)) {
      free_units(*slot);
      *slot = grown;
      *capacity = count + 1;
    }
  }
  if (*capacity <= 0) return;
  // E.g. a borrowed 8-unit buffer given 12 units keeps 7 and a terminator; memmove allows the
  // source to overlap the buffer.
  count = std::min(count, *capacity - 1);
  if (count > 0) std::memmove(*slot, text, size_t(count) * sizeof(char16_t));
  (*slot)[count] = 0;
}

void free_row(GridRecord* g, GridRow* row) {
  // Editors are detached first, while the row is still whole; only texts whose owned bit is set
  // are freed, so borrowed texts are left to their owners.
  detach_editors(g, row);
  for (int32_t c = 0; c < kGridMaxColumns; ++c)
    if (row->owned & (1u << c)) free_units(row->text[c]);
  if (row->owned & kTipOwned) free_units(row->tip);
  pool_free(stage_pool(), row);
}

// ---------------------------------------------------------------------------
// Layout

struct Builder {
  // One layout pass. Objects take ids in the order the pass meets them, so the next pass finds the
  // same object at the same id; ids the pass no longer reaches are removed at its end.
  GridRecord* g;
  Pass pass;
  int32_t header_id = kGridFirstHeaderObject;
  int32_t body_id = kGridFirstBodyObject;

  // Rebuild makes every label and image new; the other passes reuse what the ids hold.
  bool fresh() const { return pass == Pass::Rebuild; }
  // Rebuild and RelayoutTexts set label texts again; Relayout only moves and resizes, setting text
  // just on labels it has to make.
  bool texts() const { return pass != Pass::Relayout; }

  // A label at the id: kept (moved) in a relayout, made in a rebuild or
  // when the id holds something else. *made tells which.
  Instance* label(Instance* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, bool* made) {
    Instance* l = fresh() ? nullptr : find_child(parent, id);
    *made = !(l && l->kind == kClassText && l->class_record && l->class_record->id == kLabelTextClass);
    if (*made) {
      l = create_label(parent, x, y, id);
    } else {
      move_instance(l, x, y);
    }
    if (l) {
      int32_t cw = 0, ch = 0;
      if (TextField* f = text_field_of(l)) get_text_field_size(f, &cw, &ch);
      // Resizing only when the size differs avoids a set-size message on each reused label.
      if (*made || cw != w || ch != h) send_message(l, l, MSG_SET_SIZE, w, h);
    }
    return l;
  }

  void image(Instance* parent, int32_t id, int32_t cls, int32_t x, int32_t y) {
    Instance* i = fresh() ? nullptr : find_child(parent, id);
    // A reused image must be a plain instance, with no container, of the same class; otherwise a
    // new one is created at the id.
    if (i && !i->container && i->class_record && i->class_record->id == cls)
      move_instance(i, x, y);
    else
      create_instance(cls, parent, x, y, kCreateVisible, id);
  }

  static void set_label_text(Instance* l, const char16_t* text, int32_t count) {
    send_message(l, l, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(text), count);
  }

  void header_part(int32_t c, int32_t x) {
    const GridColumn& col = g->columns[c];
    const int32_t hh = g->header_height;
    // With row numbers, each call also spends an id on a "#" label at x 10.
    if (g->row_numbers) {
      bool made = false;
      if (Instance* l = label(g->header, header_id, 10, (hh - 12) / 2, 25, g->row_height, &made)) {
        const Rgba slot2 = font_colour(2);
        if (made || texts()) set_label_text(l, u"#", 1);
        send_message(l, l, LABEL_SET_COLOR, reinterpret_cast<intptr_t>(&slot2), 0);
      }
      ++header_id;
    }
    // An unnamed column with an image table shows entry 0 of that table in the header, 3 px left
    // of the column start and centred vertically.
    if (col.name[0] == 0 && col.image_table) {
      const int32_t cls = col.image_table[0];
      image(g->header, header_id++, cls, x - 3, (hh - class_height(cls)) / 2);
    } else if (col.name[0] != 0) {
      bool made = false;
      if (Instance* l = label(g->header, header_id, x, (hh - 12) / 2, col.width - 10, g->row_height, &made)) {
        const Rgba slot2 = font_colour(2);
        if (made || texts()) set_label_text(l, col.name, text_units(col.name));
        send_message(l, l, LABEL_SET_COLOR, reinterpret_cast<intptr_t>(&slot2), 0);
      }
      ++header_id;
    }
  }

  void row_background(const GridRow* r, int32_t index, int32_t y, int32_t allowance) {
    // The selection's fill covers the stripe of an odd row: every view
    // draws the same records, so scrolling neither grows nor shrinks them.
    const int32_t rh = g->row_height;
    // Odd rows get stripe colour 4 and a line along their bottom edge.
    if (index & 1) {
      fill_rectangle(g->body, colour(4), g->x0 + 1, y + 1, y + rh, g->width - 2 - allowance);
      draw_path(g->body, kPathMoveTo, g->x0 + 1, y + rh);
      draw_path(g->body, kPathLineTo, g->width - 1, y + rh);
    }
    // The selection fill reaches one pixel further right than the stripe.
    if (r->selected) fill_rectangle(g->body, colour(3), g->x0 + 1, y + 1, y + rh, g->width - 1 - allowance);
  }

  void row_number(int32_t index, int32_t y) {
    bool made = false;
    Instance* l = label(g->body, body_id++, 5, y + (g->row_height - 12) / 2, 25, g->row_height, &made);
    if (!l) return;
    char digits[16];
    // Numbers count from 1, so the top row, index 0, shows "1"; the digits are ASCII and widen
    // unit by unit.
    const int n = std::snprintf(digits, sizeof digits, "%d", index + 1);
    char16_t units[16];
    for (int i = 0; i < n; ++i) units[i] = static_cast<char16_t>(digits[i]);
    set_label_text(l, units, n);
    // Bold italic is set only when the label is made, because a reused label keeps it.
    if (made) send_message(l, l, LABEL_SET_BOLD_ITALIC, 1, 1);
  }

  void text_cell(const GridRow* r, int32_t c, int32_t x, int32_t y, int32_t allowance) {
    const GridColumn& col = g->columns[c];
    const int32_t rh = g->row_height;
    if (r->text[c]) {
      // The label is 10 px narrower than the column, less the scroll bar allowance in the last
      // column.
      int32_t lx = x, lw = col.width - allowance - 10;
      // In an unbound row, a class in data[0] is drawn before column 0's text, so the label moves
      // right by 5 px plus the image width and shrinks by that width.
      if (c == 0 && !g->bound_rows && r->data[0] != 0) {
        const int32_t iw = class_width(r->data[0]);
        lx += 5 + iw;
        lw -= iw;
      }
      bool made = false;
      if (Instance* l = label(g->body, body_id, lx, y + (rh - 12) / 2, lw, rh, &made)) {
        if (made || texts()) {
          // A cell text wider than its cell ends in an ellipsis; the label
          // keeps a few pixels for the text field's own margins.
          const std::u16string shown =
              fitted_label_text(r->text[c], bounded_length(r->text[c], r->capacity[c]), lw - 4, col.bold);
          set_label_text(l, shown.c_str(), static_cast<int32_t>(shown.size()));
        }
        if (made && col.bold) send_message(l, l, LABEL_SET_BOLD_ITALIC, 1, 0);
        // A checked row's colour wins over selection, and selection over the column's own colour.
        const Rgba text_colour = r->checked    ? font_colour(1)
                                 : r->selected ? font_colour(3)
                                               : Rgba{col.text_colour[0], col.text_colour[1], col.text_colour[2],
                                                      col.text_colour[3]};
        send_message(l, l, LABEL_SET_COLOR, reinterpret_cast<intptr_t>(&text_colour), 0);
      }
      ++body_id;
    }
    // Ordinary rows and bound rows with no class in this cell show the column's trailing image; a
    // bound row's non-zero data shows that class 15 px from the cell's right edge instead.
    if (!g->bound_rows || r->data[c] == 0) {
      if (col.trailing_image) {
        const int32_t cls = col.trailing_image;
        image(g->body, body_id++, cls, x + col.width - 2 * class_width(cls) - allowance,
              y + (rh - class_height(cls)) / 2);
      }
    } else {
      const int32_t cls = r->data[c];
      image(g->body, body_id++, cls, x + col.width - class_width(cls) - 15 - allowance,
            y + (rh - class_height(cls)) / 2);
    }
  }

  int32_t table_entry(const GridColumn& col, int32_t i) const {
    // A negative index gives no image; a table of known size (count above 0) gives none past its
    // end, while a caller's table of count 0 is read at any index.
    if (i < 0 || (col.image_count > 0 && i >= col.image_count)) return 0;
    return col.image_table[i];
  }

  void image_cell(const GridRow* r, int32_t c, int32_t x, int32_t y) {
    const GridColumn& col = g->columns[c];
    // An image column stores states as bytes in the cell's text buffer.
    const auto* bytes = reinterpret_cast<const uint8_t*>(r->text[c]);
    if (!bytes) return;
    const int32_t rh = g->row_height;
    const bool unnamed = col.name[0] == 0;
    if (col.single_image) {
      // Single-image cells: byte 0 is the state, shifted by one in unnamed columns because entry 0
      // is the header's image, e.g. state 1 picks entry 2.
      const int32_t cls = table_entry(col, bytes[0] + (unnamed ? 1 : 0));
      if (cls) {
        image(g->body, body_id, cls, x, y + (rh - class_height(cls)) / 2);
      } else if (Instance* old = find_child(g->body, body_id)) {
        remove_instance(&old);  // a state without an image shows nothing
      }
      ++body_id;
      return;
    }
    // Multi-image cells get a holder with the images in a row, 1 px apart, as its children 1, 2,
    // and so on.
    Instance* holder = create_instance(sprite_class(), g->body, x, y, kCreateVisible, body_id++);
    if (!holder) return;
    // Byte 0 is the image count, capped to the buffer's bytes after it, e.g. a 4-unit buffer
    // allows 7 indices; named columns count their indices from 1.
    const int32_t count = std::min<int32_t>(bytes[0], r->capacity[c] * 2 - 1);
    int32_t ix = 1;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t cls = table_entry(col, bytes[1 + k] - (unnamed ? 0 : 1));
      if (!cls) continue;
      create_instance(cls, holder, ix, (rh - class_height(cls)) / 2, kCreateVisible, k + 1);
      ix += class_width(cls) + 1;
    }
  }

  void run() {
    // The allowance is taken only when the rows overflow the body, so a short grid draws under
    // where the bar would be.
    const int32_t bh = body_height(g);
    const bool needed = scroll_needed(g);
    const int32_t allowance = needed ? scroll_allowance() : 0;
    // Clip sizes and the bar's visibility change only in a rebuild; other passes keep them.
    if (fresh()) {
      set_container_clip_size(g->header, g->flat_frame ? g->width : g->width - 1, g->header_height);
      set_container_clip_size(g->body, g->width - 1, g->height - g->header_height - 1);
      if (g->scroll_bar) show_instance(g->scroll_bar, needed ? 1 : 0);
    }
    Instance* self = g->self;
    clear_drawing(self);
    const Rgba line = colour(1);
    draw_path(self, kPathLineStyle, &line, 1);
    // The framed look fills a box with an outline; the flat look fills a shape whose outline runs
    // only down the left and along the top.
    if (!g->flat_frame) {
      fill_rectangle(self, colour(0), g->x0, g->y0, g->height - 1, g->width - 1);
    } else {
      const Rgba fill = colour(0);
      draw_path(self, kPathFillStyle, &fill);
      draw_path(self, kPathMoveTo, 0, g->height);
      draw_path(self, kPathLineTo, 0, 0);
      draw_path(self, kPathLineTo, g->width - 1, 0);
      draw_path(self, kPathEndFill);
    }
    draw_path(self, kPathMoveTo, g->x0, g->y0 + g->header_height);
    draw_path(self, kPathLineTo, g->width - 1, g->y0 + g->header_height);
    draw_path(self, kPathEndLine);
    mark_dirty(self);

    clear_drawing(g->body);
    const Rgba body_line = colour(2);
    draw_path(g->body, kPathLineStyle, &body_line, 1);

    // Row numbers push every column 25 px right; the first column starts 10 px in.
    const int32_t shift = g->row_numbers ? 25 : 0;
    int32_t x = 10 + shift;
    int32_t edge = 0;
    GridRow* top = row_at(g, g->top_row);
    for (int32_t c = 0; c < g->column_count; ++c) {
      GridColumn& col = g->columns[c];
      // Only the last column gives up the scroll bar allowance for its text.
      const int32_t a = c == g->column_count - 1 ? allowance : 0;
      header_part(c, x);
      edge += col.width;
      // Each divider goes to its column's right edge, the running sum of the widths plus the
      // row-number shift.
      if (col.divider) move_instance(col.divider, edge + shift, 0);
      int32_t k = 0;
      // Rows are drawn from top_row; row-wide parts (background, number, leading image) are drawn
      // while column 0 is being done.
      for (GridRow* r = top; r; r = r->next, ++k) {
        const int32_t index = g->top_row + k;
        const int32_t y = g->y0 + k * g->row_height;
        if (c == 0) row_background(r, index, y, allowance);
        if (c == 0 && g->row_numbers) row_number(index, y);
        if (c == 0 && !g->bound_rows && r->data[0] != 0) {
          const int32_t cls = r->data[0];
          image(g->body, body_id++, cls, x, y + (g->row_height - class_height(cls)) / 2);
        }
        if (col.image_table)
          image_cell(r, c, x, y);
        else
          text_cell(r, c, x, y, a);
        // Editors sit in grid coordinates, so the header height is added; they are 2 px smaller
        // than the cell each way.
        if (Instance* editor = r->cell_editor[c]) {
          move_instance(editor, x - 9, y + 1 + g->header_height);
          send_message(self, editor, MSG_SET_SIZE, col.width - a - 2, g->row_height - 2);
        }
        // The next row only when it fits the body whole.
        if (int64_t{k + 2} * g->row_height > bh) break;
      }
      // With a 100 px body and 18 px rows, rows 0 to 4 are drawn: after row 4 the check gives 108
      // > 100, since row 5 would span 90 to 108.
      x += col.width;
    }
    // Objects a previous pass made beyond the ones used now.
    for (int32_t id = body_id; id <= g->last_body_id; ++id)
      if (Instance* old = find_child(g->body, id)) remove_instance(&old);
    // As for the body just above, ids past this pass's last one are removed up to the previous
    // pass's last; e.g. a pass ending at 120 after one that ended at 140 removes 121 to 140.
    for (int32_t id = header_id; id <= g->last_header_id; ++id)
      if (Instance* old = find_child(g->header, id)) remove_instance(&old);
    // The last ids used are kept so the next pass knows what it may have to remove.
    g->last_body_id = body_id - 1;
    g->last_header_id = header_id - 1;
    mark_dirty(g->body);
    mark_dirty(g->header);
  }
};

// ---------------------------------------------------------------------------
// Rows and columns

void attach_bar(GridRecord* g) {
  // The bar runs down the right edge from just below the header; its page is the count of whole
  // visible rows.
  g->scroll_bar = attach_scroll_bars(g->self, g->width - scroll_allowance(), g->header_height + 1, scroll_allowance(),
                                     g->height - g->header_height - 2, SCROLL_STYLE_VERTICAL, kGridScrollBarId);
  if (!g->scroll_bar) return;
  // 28 is the struct size field.
  ScrollInfo info{28, SCROLL_MASK_PAGE, 0, 0, visible_rows(g), 0, 0};
  set_scroll_info(g->scroll_bar, SCROLL_BAR_VERTICAL, &info, 1);
}

void update_range(GridRecord* g) {
  // The range is set only when rows overflow the body, and then spans 0 to row_count - 1.
  if (!g->scroll_bar || !scroll_needed(g)) return;
  ScrollInfo info{28, SCROLL_MASK_RANGE, 0, g->row_count - 1, 0, 0, 0};
  set_scroll_info(g->scroll_bar, SCROLL_BAR_VERTICAL, &info, 1);
}

void append_row(GridRecord* g, GridRow* row) {
  // Walks to the tail, so appending costs one step per row; the bar is attached when the first row
  // arrives.
  GridRow** tail = &g->rows;
  while (*tail) tail = &(*tail)->next;
  *tail = row;
  if (!g->scroll_bar) attach_bar(g);
  ++g->row_count;
  update_range(g);
  layout(g, Pass::Rebuild);
}

int32_t add_column(GridRecord* g, const char16_t* name, int32_t width) {
  // A null name or a width of zero or less answers 0 and adds nothing.
  if (!name || width <= 0) return 0;
  const int32_t length = text_units(name);
  // The name must leave room for its terminator, e.g. it must be shorter than kGridNameUnits.
  if (g->column_count >= kGridMaxColumns || length >= kGridNameUnits) return kGridRefused;
  const int32_t index = g->column_count;
  GridColumn& col = g->columns[index];
  // The column is cleared first, so the copied name is terminated and image settings left by an
  // earlier column are gone.
  col = GridColumn{};
  col.width = width;
  // The minimum width is capped at 150, e.g. a 200 px column may shrink to 150.
  col.min_width = std::min(width, 150);
  const SkinFont& f = skin().fonts[0];
  col.text_colour[0] = f.red;
  col.text_colour[1] = f.green;
  col.text_colour[2] = f.blue;
  col.text_colour[3] = f.alpha;
  std::memcpy(col.name, name, size_t(length) * sizeof(char16_t));
  // Columns after the first get a divider sprite, kept on the column to its left and placed on
  // that column's right edge by layout.
  if (index > 0) {
    Instance* divider = create_instance(sprite_class(), g->self, 0, 0, kCreateVisible, kGridDividerId + index - 1);
    if (divider) {
      draw_line(divider, 0, 1, 0, g->height, colour(5), 1);
      draw_line(divider, 1, 1, 1, g->height, colour(5), 1);
      // The divider's hit area is 20 px wide, centred on the line and only as tall as the header.
      set_container_clip_bounds(divider, -10, 0, 20, g->header_height);
      for (int32_t event : {kEventDragOut, kEventTargetPress, kEventRelease})
        set_event_handler(divider, event, &divider_event);
    }
    g->columns[index - 1].divider = divider;
  }
  ++g->column_count;
  layout(g, Pass::Rebuild);
  return index;
}

void remove_row(GridRecord* g, int32_t index) {
  // A negative index skips the walk and returns at the check below.
  GridRow** link = &g->rows;
  for (int32_t i = 0; *link && i < index; ++i) link = &(*link)->next;
  if (index < 0 || !*link) return;
  GridRow* row = *link;
  *link = row->next;
  free_row(g, row);
  --g->row_count;
  if (g->scroll_bar) {
    // With a bar, the view steps back one row so the bottom of the list stays in view.
    if (g->top_row > 0) --g->top_row;
    update_range(g);
  }
  layout(g, Pass::Rebuild);
}

void clear_rows(GridRecord* g) {
  // No layout and no bar update here; callers do both.
  for (GridRow* row = g->rows; row;) {
    GridRow* next = row->next;
    free_row(g, row);
    row = next;
  }
  g->rows = nullptr;
  g->row_count = 0;
  g->top_row = 0;
}

void move_row(GridRecord* g, int32_t from, int32_t to) {
  // to counts insertion positions before the row is taken out: it goes before the row now at to,
  // and to == row_count appends it.
  if (g->row_count <= 1 || from == to || to < 0 || to > g->row_count) return;
  GridRow* row = row_at(g, from);
  if (!row) return;
  // E.g. rows A B C with from 0 and to 2: before is B, A is unlinked, then inserted after B,
  // giving B A C.
  GridRow* before = to > 0 ? row_at(g, to - 1) : nullptr;
  if (before == row) return;  // to = from + 1: the order stays
  GridRow** link = &g->rows;
  while (*link != row) link = &(*link)->next;
  *link = row->next;
  if (before) {
    row->next = before->next;
    before->next = row;
  } else {
    row->next = g->rows;
    g->rows = row;
  }
  layout(g, Pass::RelayoutTexts);
}

void set_size(GridRecord* g, int32_t width, int32_t height) {
  g->width = width;
  g->height = height;
  // A bar exists only once the grid has had rows; it is attached again at the new size, with its
  // range and position restored.
  if (g->scroll_bar) {
    attach_bar(g);
    if (g->scroll_bar) {
      ScrollInfo info{28, SCROLL_MASK_RANGE, 0, std::max(g->row_count - 1, 0), 0, 0, 0};
      set_scroll_info(g->scroll_bar, SCROLL_BAR_VERTICAL, &info, 1);
      set_scroll_pos(g->scroll_bar, SCROLL_BAR_VERTICAL, g->top_row, 1);
    }
  }
  layout(g, Pass::Rebuild);
}

void vscroll(GridRecord* g, int32_t code) {
  // Each code moves top_row, and bring_into_range then clamps it; unknown codes return without a
  // layout.
  switch (code) {
    case SCROLL_LINE_UP: --g->top_row; break;
    case SCROLL_LINE_DOWN: ++g->top_row; break;
    case SCROLL_PAGE_UP: g->top_row -= visible_rows(g); break;
    case SCROLL_PAGE_DOWN: g->top_row += visible_rows(g); break;
    case SCROLL_THUMB_TRACK: {
      if (!g->scroll_bar) return;
      ScrollInfo info{28, SCROLL_MASK_TRACK_POS, 0, 0, 0, 0, 0};
      get_scroll_info(g->scroll_bar, SCROLL_BAR_VERTICAL, &info);
      g->top_row = info.track_pos;
      break;
    }
    default: return;
  }
  bring_into_range(g);
  layout(g, Pass::RelayoutTexts);
}

void enable_row_check(GridRecord* g, GridRow* row) {
  // Needs the row's keep flag, which only bound rows made with flags have; the last column's data
  // switches between the check images.
  if (!row->keep || g->column_count <= 0) return;
  row->has_check = 1;
  row->checked = *row->keep ? 1 : 0;
  row->data[g->column_count - 1] = row->checked ? kGridChecked : kGridUnchecked;
  layout(g, Pass::RelayoutTexts);
}

// ---- Model messages ----

// A message's two parameters, read as the message passes them.
struct Params {
  intptr_t p, n;
  int32_t p32() const { return static_cast<int32_t>(p); }
  int32_t n32() const { return static_cast<int32_t>(n); }
  template <class T>
  T* p_ptr() const {
    return reinterpret_cast<T*>(p);
  }
  template <class T>
  T* n_ptr() const {
    return reinterpret_cast<T*>(n);
  }
};

// Hands a pointer back as a message result.
template <class T>
intptr_t answer(T* pointer) {
  return reinterpret_cast<intptr_t>(pointer);
}

// The row p points at when it is one of this grid's rows; null otherwise.
GridRow* own_row(GridRecord* g, Params m) {
  // Checked against the list one row at a time, so a pointer to another grid's row, or a freed
  // one, is ignored.
  auto* row = m.p_ptr<GridRow>();
  return row && index_of(g, row) >= 0 ? row : nullptr;
}

// Column number p when the grid has it.
GridColumn* column_at(GridRecord* g, Params m) {
  // Column number p when the grid has it, null otherwise.
  const int32_t column = m.p32();
  return column >= 0 && column < g->column_count ? &g->columns[column] : nullptr;
}

// Changes column p with `set` and lays the grid out again, when the grid has
// that column and the message's value is `usable`.
template <class Set>
intptr_t change_column(GridRecord* g, Params m, bool usable, Pass pass, Set set) {
  // Nothing is changed or laid out when the column is out of range or the value is refused; the
  // answer is 0 in every case.
  if (GridColumn* c = column_at(g, m); c && usable) {
    set(*c);
    layout(g, pass);
  }
  return 0;
}

intptr_t set_value_column(GridRecord* g, Params m) {
  // A value column also gets the value image as its trailing image; no layout follows.
  if (GridColumn* c = column_at(g, m)) {
    c->value_column = 1;
    c->trailing_image = kGridValueImage;
  }
  return 0;
}

intptr_t set_min_width(GridRecord* g, Params m) {
  // Ignored for image columns and for widths of zero or less.
  if (GridColumn* c = column_at(g, m); c && m.n > 0 && !c->image_table) c->min_width = m.n32();
  return 0;
}

intptr_t set_fixed_width(GridRecord* g, Params m) {
  // Any non-zero n fixes the width.
  if (GridColumn* c = column_at(g, m)) c->fixed_width = m.n ? 1 : 0;
  return 0;
}

intptr_t add_bound_row(GridRecord* g, Params m) {
  // p is the caller's array of texts and n its flags; the capacities fall back to the default.
  if (!g->bound_rows || !m.p) return 0;
  return answer(grid_add_bound_row(g->self, m.p_ptr<char16_t* const>(), nullptr, m.n_ptr<uint8_t>()));
}

intptr_t set_row_tip(GridRecord* g, Params m) {
  // The tip is taken as the caller's, with the default capacity.
  if (GridRow* row = own_row(g, m)) grid_set_row_tip(g->self, row, m.n_ptr<char16_t>(), kGridDefaultTextUnits);
  return 0;
}

// p: row index in the low half, column in the high half.
intptr_t set_row_data(GridRecord* g, Params m) {
  // E.g. p = 0x00030002 picks row 2, column 3; a zero n is ignored.
  const int32_t index = static_cast<int32_t>(m.p & 0xFFFF);
  const int32_t column = static_cast<int32_t>((m.p >> 16) & 0xFFFF);
  GridRow* row = row_at(g, index);
  if (!row || m.n == 0 || column >= g->column_count) return 0;
  row->data[column] = m.n32();
  layout(g, Pass::Rebuild);
  return 0;
}

intptr_t set_row_editors(GridRecord* g, Params m) {
  if (GridRow* row = own_row(g, m); row && m.n) {
    // n must point at one editor pointer per column.
    std::memcpy(row->cell_editor, m.n_ptr<Instance* const>(), sizeof(Instance*) * g->column_count);
  }
  return 0;
}

// The caller's text in the first value column, kept as the caller's.
intptr_t set_value_text(GridRecord* g, Params m) {
  GridRow* row = own_row(g, m);
  if (!row) return 0;
  for (int32_t c = 0; c < g->column_count; ++c) {
    // Only the first value column takes the text; any owned copy it replaces is freed first.
    if (!g->columns[c].value_column) continue;
    if (row->owned & (1u << c)) free_units(row->text[c]);
    row->owned &= ~(1u << c);
    row->text[c] = m.n_ptr<char16_t>();
    row->capacity[c] = kGridDefaultTextUnits;
    layout(g, Pass::RelayoutTexts);
    break;
  }
  return 0;
}

intptr_t get_cell_text(GridRecord* g, Params m) {
  GridRow* row = own_row(g, m);
  // The cell's buffer, or 0 for an unknown row or a column outside the grid.
  return row && m.n >= 0 && m.n < g->column_count ? answer(row->text[m.n]) : 0;
}

intptr_t set_row_value(GridRecord* g, Params m) {
  GridRow* row = own_row(g, m);
  // The value goes to column 1 and needs a buffer there.
  if (!row || g->column_count < 2 || !row->text[1]) return 0;
  const auto* text = m.n_ptr<const char16_t>();
  write_cell(row, 1, text, text_units(text));
  // Byte 0 of a bound row's flags records the change.
  if (row->modified) *row->modified = 1;
  if (g->bound_rows)
    refresh_bound_rows(g);
  else
    layout(g, Pass::RelayoutTexts);  // an ordinary row shows its new text too
  return 0;
}

intptr_t set_row_tip_text(GridRecord* g, Params m) {
  GridRow* row = own_row(g, m);
  // An owned tip grows to fit; a borrowed one is cut to its capacity.
  if (!row || !row->tip) return 0;
  const auto* text = m.n_ptr<const char16_t>();
  store_units(&row->tip, &row->tip_capacity, (row->owned & kTipOwned) != 0, text, text_units(text));
  if (row->modified) *row->modified = 1;
  return 0;
}

intptr_t get_row_editors(GridRecord* g, Params m) {
  GridRow* row = own_row(g, m);
  // The row's per-column editor array itself.
  return row ? answer(row->cell_editor) : 0;
}

// The row's tick state.
intptr_t set_row_checked(GridRecord* g, Params m) {
  if (GridRow* row = own_row(g, m)) {
    // Any non-zero n ticks the row.
    row->checked = m.n ? 1 : 0;
    layout(g, Pass::RelayoutTexts);
  }
  return 0;
}

// By row pointer p, or without one by the row index in n's low half.
intptr_t get_row_checked(GridRecord* g, Params m) {
  // E.g. n = 0x10005 with p null reads row 5.
  GridRow* row = m.p ? own_row(g, m) : row_at(g, static_cast<int32_t>(m.n & 0xFFFF));
  return row ? row->checked : 0;
}

intptr_t get_row_tip(GridRecord* g, Params m) {
  GridRow* row = own_row(g, m);
  return row ? answer(row->tip) : 0;
}

intptr_t enable_row_check_message(GridRecord* g, Params m) {
  if (GridRow* row = own_row(g, m)) enable_row_check(g, row);
  return 0;
}

// x << 16 | y of cell (row p, column n) in the grid; -1 when the row is not
// in view.
intptr_t get_cell_position(GridRecord* g, Params m) {
  const int32_t index = m.p32();
  const int32_t visible = visible_rows(g);
  // n may equal the column count, which gives the right edge of the last column.
  if (!g->rows || index < g->top_row || index - g->top_row >= visible || m.n < 0 || m.n > g->column_count) return -1;
  int32_t x = 0;
  for (int32_t c = 0; c < g->column_count && c < m.n; ++c) x += g->columns[c].width;
  // E.g. columns 100 and 80, n = 2, top_row 3, row 5, 18 px rows and a 24 px header give 180 << 16
  // | 60.
  return intptr_t{x} * 65536 + g->row_height * (index - g->top_row) + g->header_height;
}

intptr_t get_row_data(GridRecord* g, Params m) {
  GridRow* row = row_at(g, m.p32());
  // Row by index in p; 0 for an unknown row or column.
  return row && m.n >= 0 && m.n < g->column_count ? row->data[m.n] : 0;
}

intptr_t clear_grid(GridRecord* g) {
  clear_rows(g);
  // The bar goes back to the top along with top_row.
  if (g->scroll_bar) set_scroll_pos(g->scroll_bar, SCROLL_BAR_VERTICAL, 0, 1);
  layout(g, Pass::Rebuild);
  return 0;
}

intptr_t set_flat_frame(GridRecord* g) {
  g->flat_frame = 1;
  layout(g, Pass::Relayout);
  return 0;
}

intptr_t model_message(GridRecord* g, int32_t message, intptr_t p, intptr_t n) {
  // Only messages the input half left unhandled reach this switch.
  const Params m{p, n};
  switch (message) {
    case GRID_ADD_COLUMN: return add_column(g, m.p_ptr<const char16_t>(), m.n32());
    case GRID_SET_COLUMN_WIDTH:
      return change_column(g, m, m.n > 0, Pass::Relayout, [m](GridColumn& c) { c.width = m.n32(); });
    case GRID_SET_COLUMN_BOLD: return change_column(g, m, true, Pass::Rebuild, [](GridColumn& c) { c.bold = 1; });
    case GRID_SET_VALUE_COLUMN: return set_value_column(g, m);
    case GRID_SET_COLUMN_COLOUR:
      return change_column(g, m, m.n != 0, Pass::Rebuild,
                           [m](GridColumn& c) { std::memcpy(c.text_colour, m.n_ptr<const uint8_t>(), 4); });
    case GRID_SET_TRAILING_IMAGE:
      return change_column(g, m, m.n > 0, Pass::Rebuild, [m](GridColumn& c) { c.trailing_image = m.n32(); });
    case GRID_SET_MIN_WIDTH: return set_min_width(g, m);
    case GRID_SET_FIXED_WIDTH: return set_fixed_width(g, m);
    case GRID_ADD_BOUND_ROW: return add_bound_row(g, m);
    case GRID_SET_ROW_TIP:
    case GRID_SET_ROW_TIP_ALT: return set_row_tip(g, m);
    case GRID_SET_ROW_DATA: return set_row_data(g, m);
    case GRID_SET_ROW_EDITORS: return set_row_editors(g, m);
    case GRID_SET_VALUE_TEXT: return set_value_text(g, m);
    case GRID_GET_CELL_TEXT: return get_cell_text(g, m);
    case GRID_GET_ROW: return answer(row_at(g, m.p32()));
    case GRID_SET_ROW_VALUE: return set_row_value(g, m);
    case GRID_SET_ROW_TIP_TEXT: return set_row_tip_text(g, m);
    case GRID_GET_ROW_EDITORS: return get_row_editors(g, m);
    case GRID_SET_ROW_CHECKED: return set_row_checked(g, m);
    case GRID_GET_ROW_TIP: return get_row_tip(g, m);
    case GRID_SET_TIP_MARKUP: g->tip_markup = m.p32(); return 0;
    case GRID_ENABLE_ROW_CHECK: return enable_row_check_message(g, m);
    case GRID_GET_CELL_POSITION: return get_cell_position(g, m);
    case GRID_GET_ROW_DATA: return get_row_data(g, m);
    case GRID_GET_ROW_CHECKED: return get_row_checked(g, m);
    case GRID_REBUILD: layout(g, Pass::Rebuild); return 0;
    case GRID_CLEAR: return clear_grid(g);
    // Only sets the flag; grid_add_row then refuses ordinary rows.
    case GRID_BIND_ROWS: g->bound_rows = 1; return 0;
    case GRID_GET_ROW_COUNT: return g->row_count;
    case GRID_REMOVE_ROW: remove_row(g, m.p32()); return 0;
    // Takes effect at the next layout.
    case GRID_SHOW_ROW_NUMBERS: g->row_numbers = 1; return 0;
    case GRID_MOVE_ROW: move_row(g, m.p32(), m.n32()); return 0;
    case GRID_FLAT_FRAME: return set_flat_frame(g);
    case MSG_SET_SIZE: set_size(g, m.p32(), m.n32()); return 0;
    // On show, bound rows reread their flags and texts.
    case MSG_SHOW: refresh_bound_rows(g); return 0;
    case MSG_VSCROLL: vscroll(g, m.p32()); return 0;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared with the input half

namespace grid_detail {

GridRecord* record_of(Instance* grid) {
  if (!grid || !grid->container) return nullptr;
  auto* g = static_cast<GridRecord*>(grid->container->control_data);
  // The control data counts only when its self points back at this instance.
  return g && g->self == grid ? g : nullptr;
}

GridRow* row_at(const GridRecord* g, int32_t index) {
  if (index < 0) return nullptr;
  GridRow* r = g->rows;
  // A linear walk; null past the end.
  for (int32_t i = 0; r && i < index; ++i) r = r->next;
  return r;
}

int32_t index_of(const GridRecord* g, const GridRow* row) {
  int32_t i = 0;
  for (const GridRow* r = g->rows; r; r = r->next, ++i)
    if (r == row) return i;
  return -1;
}

int32_t body_height(const GridRecord* g) { return g->height - g->header_height; }

int32_t visible_rows(const GridRecord* g) {
  // Whole rows only, e.g. 400 high with a 24 px header and 18 px rows gives 376 / 18 = 20; 0 when
  // row height is not positive.
  return g->row_height > 0 ? std::max(body_height(g), 0) / g->row_height : 0;
}

// Multiplied in 64 bits so a large row count cannot overflow.
bool scroll_needed(const GridRecord* g) { return int64_t{g->row_count} * g->row_height > body_height(g); }

int32_t allowance_now(const GridRecord* g) { return scroll_needed(g) ? scroll_allowance() : 0; }

int32_t usable_width(const GridRecord* g) { return g->width - allowance_now(g); }

void bring_into_range(GridRecord* g) {
  // E.g. 30 rows with 20 visible let top_row go no further than 10; with fewer rows than fit, last
  // is negative and top_row ends at 0.
  const int32_t last = g->row_count - visible_rows(g);
  if (g->top_row > last) g->top_row = last;
  if (g->top_row < 0) g->top_row = 0;
  if (g->scroll_bar) set_scroll_pos(g->scroll_bar, SCROLL_BAR_VERTICAL, g->top_row, 1);
}

void layout(GridRecord* g, Pass pass) {
  // Nothing is drawn before the header and body exist or while layout is held.
  if (!g->header || !g->body || g->layout_held) return;
  Builder{g, pass}.run();
}

void refresh_bound_rows(GridRecord* g) {
  // Rows reread their keep flag; a rebuild follows when any check image may change, otherwise only
  // the texts are set again.
  if (!g->bound_rows) return;
  bool checks = false;
  for (GridRow* r = g->rows; r; r = r->next) {
    if (!r->has_check || !r->keep || g->column_count <= 0) continue;
    r->checked = *r->keep ? 1 : 0;
    r->data[g->column_count - 1] = r->checked ? kGridChecked : kGridUnchecked;
    checks = true;
  }
  layout(g, checks ? Pass::Rebuild : Pass::RelayoutTexts);
}

int32_t bounded_length(const char16_t* text, int32_t capacity) {
  // A capacity of zero or less counts up to the terminator with no bound.
  if (!text) return 0;
  int32_t n = 0;
  while ((capacity <= 0 || n < capacity) && text[n]) ++n;
  return n;
}

bool write_cell(GridRow* row, int32_t column, const char16_t* text, int32_t count) {
  // Fails without a row, a column in range or an existing buffer; a null text writes an empty one.
  if (!row || column < 0 || column >= kGridMaxColumns || !row->text[column]) return false;
  store_units(&row->text[column], &row->capacity[column], (row->owned & (1u << column)) != 0, text ? text : u"",
              text ? count : 0);
  return true;
}

void notify(GridRecord* g, int32_t notification, intptr_t p, intptr_t n) {
  notify_listeners(g->self, notification, p, n);
}

}  // namespace grid_detail

// ---------------------------------------------------------------------------
// Interface

void load_grid_skin(const SkinProperty* block) {
  ControlsPart* part = controls_part();
  if (!block || !part) return;
  // The allowance follows the scroll bar's width from here on.
  part->grid.skin = *block;
  part->grid.allowance = scroll_bar_width();
}

const SkinProperty& grid_skin() { return skin(); }
int32_t grid_scroll_allowance() { return scroll_allowance(); }
GridRecord* grid_record(Instance* grid) { return record_of(grid); }

int32_t grid_create(int32_t, Instance* grid, intptr_t, intptr_t) {
  if (!grid || !grid->container) return 0;
  // The record comes zeroed from the stage pool; failures still answer 0, leaving the grid without
  // a record.
  auto* g = static_cast<GridRecord*>(pool_calloc(stage_pool(), sizeof(GridRecord)));
  if (!g) return 0;
  grid->container->control_data = g;
  g->self = grid;
  g->width = g->height = 400;
  // Row and header heights come from the skin, so they are 0 when no context is installed.
  g->row_height = skin().height;
  g->header_height = skin().other[0];
  g->single_select = 1;
  // The last ids start one below the first, so the first pass finds nothing to remove.
  g->last_body_id = kGridFirstBodyObject - 1;
  g->last_header_id = kGridFirstHeaderObject - 1;
  const int32_t sprite = sprite_class();
  g->header = create_instance(sprite, grid, 0, 0, kCreateVisible, kGridHeaderId);
  create_instance(kGridHeaderClass, g->header, 1, 1, kCreateVisible, 0);
  g->body = create_instance(sprite, grid, 0, g->header_height, kCreateVisible, kGridBodyId);
  for (int32_t event : {kEventHover, kEventHoverEnd, kEventDestroy, kEventWheel, kEventTargetPress,
                        kEventDoubleClick, kEventKeyDown})
    set_event_handler(grid, event, &grid_event);
  set_message_proc(grid, &grid_proc);
  return 0;
}

intptr_t grid_proc(int32_t message, Instance*, Instance* grid, intptr_t p, intptr_t n) {
  GridRecord* g = record_of(grid);
  if (!g) return 0;
  bool handled = false;
  // The input half sees each message first; model_message gets only what it leaves.
  const intptr_t result = input_message(g, message, p, n, &handled);
  return handled ? result : model_message(g, message, p, n);
}

GridRow* grid_add_row(Instance* grid, const int32_t* data, const char16_t* tip, const GridCellArg* cells,
                      int32_t count) {
  GridRecord* g = record_of(grid);
  if (!g || g->bound_rows) return nullptr;
  auto* row = static_cast<GridRow*>(pool_calloc(stage_pool(), sizeof(GridRow)));
  if (!row) return nullptr;
  bool ok = true;
  // data must hold one entry per current column.
  if (data) std::memcpy(row->data, data, sizeof(int32_t) * g->column_count);
  if (tip) {
    row->tip = copy_text(tip, &row->tip_capacity);
    row->owned |= kTipOwned;
    ok = row->tip != nullptr;
  }
  // Each cell is either a copied text or a one-unit state, and each copy is owned.
  for (int32_t c = 0; ok && c < g->column_count && c < count; ++c) {
    if (cells[c].text) {
      row->text[c] = copy_text(cells[c].text, &row->capacity[c]);
    } else {
      // A state: one unit holding it (and a terminator, so it also reads as a text).
      row->text[c] = pool_units(2);
      if (row->text[c]) {
        row->text[c][0] = static_cast<char16_t>(cells[c].state);
        row->capacity[c] = 2;
      }
    }
    row->owned |= 1u << c;
    ok = row->text[c] != nullptr;
  }
  // All or nothing: on any failed allocation the row and whatever was copied go back to the pool,
  // and free_units skips nulls.
  if (!ok) {
    for (int32_t c = 0; c < kGridMaxColumns; ++c) free_units(row->text[c]);
    free_units(row->tip);
    pool_free(stage_pool(), row);
    return nullptr;
  }
  append_row(g, row);
  return row;
}

GridRow* grid_add_row(Instance* grid, const int32_t* data, const char16_t* tip,
                      std::initializer_list<GridCellArg> cells) {
  return grid_add_row(grid, data, tip, cells.begin(), static_cast<int32_t>(cells.size()));
}

GridRow* grid_add_bound_row(Instance* grid, char16_t* const* texts, const int32_t* capacities, uint8_t* flags) {
  GridRecord* g = record_of(grid);
  if (!g || !g->bound_rows || !texts) return nullptr;
  auto* row = static_cast<GridRow*>(pool_calloc(stage_pool(), sizeof(GridRow)));
  if (!row) return nullptr;
  // Byte 0 of flags marks the row modified and byte 1 keeps its check state; the texts stay the
  // caller's.
  row->modified = flags;
  row->keep = flags ? flags + 1 : nullptr;
  for (int32_t c = 0; c < g->column_count; ++c) {
    row->text[c] = texts[c];
    row->capacity[c] = capacities ? capacities[c] : kGridDefaultTextUnits;
  }
  append_row(g, row);
  return row;
}

void grid_hold_layout(Instance* grid, bool held) {
  GridRecord* g = record_of(grid);
  if (!g) return;
  g->layout_held = held ? 1 : 0;
  // Releasing the hold always rebuilds.
  if (!held) layout(g, Pass::Rebuild);
}

void grid_set_row_tip(Instance* grid, GridRow* row, char16_t* text, int32_t capacity) {
  GridRecord* g = record_of(grid);
  if (!g || !row || index_of(g, row) < 0) return;
  // A previously owned tip is freed; the caller's buffer becomes the tip and is never freed here.
  if (row->owned & kTipOwned) free_units(row->tip);
  row->owned &= ~kTipOwned;
  row->tip = text;
  row->tip_capacity = capacity;
}

int32_t grid_set_column_icons(Instance* grid, int32_t column, intptr_t type) {
  GridRecord* g = record_of(grid);
  if (!g || column < 0 || column >= g->column_count) return 0;
  GridColumn& col = g->columns[column];
  switch (type) {
    case 1: col.image_table = kStateTable1; col.image_count = 3; break;
    case 2: col.image_table = kStateTable2; col.image_count = 3; break;
    case 3: col.image_table = kStateTable3; col.image_count = 2; break;
    case 4: col.image_table = kStateTable4; col.image_count = 2; break;
    default:
      // Any other value is taken as the address of a caller's table of unknown size.
      col.image_table = reinterpret_cast<const int32_t*>(type);
      col.image_count = 0;
      break;
  }
  col.single_image = 1;
  // Unnamed image columns shrink to 24 px; all image columns get a fixed width.
  if (col.name[0] == 0) col.width = col.min_width = 24;
  col.fixed_width = 1;
  return 0;
}

int32_t grid_get_cell_value(Instance* grid, int32_t row, int32_t column) {
  GridRecord* g = record_of(grid);
  if (!g || column < 0 || column >= g->column_count) return 0;
  const GridColumn& col = g->columns[column];
  GridRow* r = row_at(g, row);
  if (!col.image_table || !col.single_image || !r || !r->text[column]) return 0;
  // The state is the cell's first unit.
  return static_cast<uint16_t>(r->text[column][0]);
}

int32_t grid_width(Instance* grid) {
  GridRecord* g = record_of(grid);
  return g ? g->width - g->x0 : 0;
}

int32_t grid_column_count(Instance* grid) {
  GridRecord* g = record_of(grid);
  return g ? g->column_count : 0;
}

int32_t grid_column_width(Instance* grid, int32_t column) {
  GridRecord* g = record_of(grid);
  return g && column >= 0 && column < g->column_count ? g->columns[column].width : -1;
}

void grid_set_column_image_list(Instance* grid, int32_t column, const int32_t* table) {
  GridRecord* g = record_of(grid);
  if (!g || column < 0 || column >= g->column_count) return;
  GridColumn& col = g->columns[column];
  // Multi-image mode: each cell lists several images, and the column becomes a fixed 24 px.
  col.image_table = table;
  col.image_count = 0;
  col.single_image = 0;
  col.width = col.min_width = 24;
  col.fixed_width = 1;
}

void grid_set_column_state(Instance* grid, int32_t column, int32_t state) {
  GridRecord* g = record_of(grid);
  // Only single-image columns take a state; byte 0 of every row's cell is overwritten.
  if (!g || column < 0 || column >= g->column_count || !g->columns[column].single_image) return;
  for (GridRow* r = g->rows; r; r = r->next)
    if (r->text[column]) reinterpret_cast<uint8_t*>(r->text[column])[0] = static_cast<uint8_t>(state);
  layout(g, Pass::Relayout);
}

char16_t* grid_cell_text(Instance* grid, int32_t row, int32_t column) {
  GridRecord* g = record_of(grid);
  if (!g || column < 0 || column >= g->column_count) return nullptr;
  GridRow* r = row_at(g, row);
  return r ? r->text[column] : nullptr;
}

void grid_set_cell_text(Instance* grid, const char16_t* text, int32_t row, int32_t column) {
  GridRecord* g = record_of(grid);
  if (!g || column < 0 || column >= g->column_count) return;
  write_cell(row_at(g, row), column, text, text_units(text));
}

void grid_copy_cell_bytes(Instance* grid, int32_t column, int32_t row, const uint8_t* bytes, int32_t length) {
  GridRecord* g = record_of(grid);
  if (!g || !bytes || length < 0 || column < 0 || column >= g->column_count) return;
  GridRow* r = row_at(g, row);
  if (!r || !r->text[column]) return;
  const bool owned = (r->owned & (1u << column)) != 0;
  // E.g. 5 bytes need 3 units; an owned buffer grows to units + 1, and no terminator is written.
  const int32_t units = (length + 1) / 2;
  if (owned && units > r->capacity[column]) {
    if (char16_t* grown = pool_units(units + 1)) {
      free_units(r->text[column]);
      r->text[column] = grown;
      r->capacity[column] = units + 1;
    }
  }
  const int32_t room = r->capacity[column] * 2;
  // Copies at most the buffer's bytes, so a borrowed buffer cuts the data short.
  std::memcpy(r->text[column], bytes, size_t(std::min(length, room)));
}

void grid_refresh(Instance* grid) {
  if (GridRecord* g = record_of(grid)) refresh_bound_rows(g);
}

namespace grid_detail {
void destroy_grid(GridRecord* g) {
  // The input half forgets the grid first; the control data is cleared before the record goes back
  // to the pool.
  forget_grid(g);
  clear_rows(g);
  g->self->container->control_data = nullptr;
  pool_free(stage_pool(), g);
}
}  // namespace grid_detail

}  // namespace kv::ui
