// "barcodepanel": the entries of the sheet dialog, a grey background and a
// vertical bar over the entries' height.
#include <algorithm>
#include <cstring>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"

namespace kv::ui {

namespace {

// The same grey serves as the line style and as the fill, so the outline and the background match.
constexpr Rgba kBackground{240, 240, 240, 255};

// Copies at most capacity - 1 units and terminates.
template <typename Char>
void copy_cut(Char* out, size_t capacity, const Char* in) {
  // Writes at most capacity - 1 units and then the terminator, so capacity must be at least 1. For
  // example, capacity 4 with "abcdef" gives "abc" and a zero.
  size_t n = 0;
  while (n + 1 < capacity && in[n]) {
    out[n] = in[n];
    ++n;
  }
  out[n] = 0;
}

// Redraws the background and clip size every time. With entries present, it removes children with
// consecutive ids from kBarcodeFirstChildId up to the first missing id, and it makes the scroll
// bar once.
void barcode_panel_layout(Instance* panel, BarcodePanelData* d) {
  clear_drawing(panel);
  draw_path(panel, kPathLineStyle, &kBackground, 1);
  fill_rectangle(panel, kBackground, 0, 0, d->height - 1, d->width - 1);
  draw_path(panel, kPathEndLine);
  set_container_clip_size(panel, d->width, d->height);
  // With no entries, no bar is made and no children are removed.
  if (d->count > 0) {
    for (int32_t id = kBarcodeFirstChildId;; ++id) {
      Instance* child = find_child(panel, id);
      if (!child) break;
      remove_instance(&child);
    }
    if (!d->scroll_bar) {
      const int32_t w = scroll_bar_width();
      // The bar hugs the right edge and is inset one pixel top and bottom: y is 1 and its height
      // is height - 2.
      d->scroll_bar = attach_scroll_bars(panel, d->width - w, 1, w, d->height - 2, SCROLL_STYLE_VERTICAL, 3);
      if (d->scroll_bar) {
        ScrollInfo page{28, SCROLL_MASK_PAGE, 0, 0, d->height, 0, 0};
        set_scroll_info(d->scroll_bar, SCROLL_BAR_OWN, &page, 0);
        // The range is set only when the bar is made. Later entries update it in
        // barcode_panel_proc.
        set_scroll_range(d->scroll_bar, SCROLL_BAR_OWN, 0, d->content_height, 1);
      }
    }
  }
  mark_dirty(panel);
}

// Acts only on destroy. control_data is cleared before the record is freed, so barcode_panel_data
// answers null from then on and later messages are ignored.
int32_t barcode_panel_event(int32_t event, Instance* panel, intptr_t, intptr_t) {
  BarcodePanelData* d = barcode_panel_data(panel);
  if (event != kEventDestroy || !d) return 0;
  pool_free(stage_pool(), d->entries);
  panel->container->control_data = nullptr;
  pool_free(stage_pool(), d);
  return 0;
}

// For example, with content_height 1030 and height 400, last is 630: position 600 plus a line step
// of 53 stops at 630. With content 265 the last position is 0, so nothing moves down.
void scroll_panel(Instance* panel, BarcodePanelData* d, intptr_t code) {
  // Short content scrolls nowhere: the lowest position is never below 0.
  const int32_t last = std::max(d->content_height - d->height, 0);
  switch (code) {
    case SCROLL_LINE_UP:
      d->scroll_pos = std::max(d->scroll_pos - kBarcodeLineStep, 0);
      break;
    case SCROLL_LINE_DOWN:
      d->scroll_pos = std::min(d->scroll_pos + kBarcodeLineStep, last);
      break;
    case SCROLL_PAGE_UP:
      d->scroll_pos = std::max(d->scroll_pos - d->height, 0);
      break;
    case SCROLL_PAGE_DOWN:
      d->scroll_pos = std::min(d->scroll_pos + d->height, last);
      break;
    case SCROLL_THUMB_TRACK: {
      ScrollInfo info{28, SCROLL_MASK_TRACK_POS, 0, 0, 0, 0, 0};
      if (d->scroll_bar && get_scroll_info(d->scroll_bar, SCROLL_BAR_OWN, &info)) d->scroll_pos = info.track_pos;
      break;
    }
    // Unknown codes return before the bar or the layout is touched.
    default:
      return;
  }
  if (d->scroll_bar) set_scroll_pos(d->scroll_bar, SCROLL_BAR_OWN, d->scroll_pos, 1);
  barcode_panel_layout(panel, d);
}

// Reads at most 64 bytes and rejects any byte outside 0x20..0x7E. n < 64 rejects a field with no
// terminator in its 64 bytes, and n >= 2 rejects one-character strings.
bool is_programming_entry(const BarcodePanelEntry& e) {
  const char* program = e.programming.program;
  int32_t n = 0;
  for (; n < 64 && program[n]; ++n)
    if (program[n] < 0x20 || program[n] > 0x7E) return false;
  return n >= 2 && n < 64 && e.programming.caption[0] != 0;
}

}  // namespace

// A null block or a count of zero or less gives an empty vector. A count is capped at
// kBarcodeEntries, and entries that fail the test are taken as plain captions with a null program.
std::vector<BarcodeSheetEntry> barcode_sheet_entries(const BarcodePanelEntry* entries, int32_t count) {
  std::vector<BarcodeSheetEntry> out;
  for (int32_t k = 0; entries && k < std::min(count, kBarcodeEntries); ++k) {
    const BarcodePanelEntry& e = entries[k];
    if (is_programming_entry(e))
      out.push_back({e.programming.program, e.programming.caption});
    else
      out.push_back({nullptr, e.caption});
  }
  return out;
}

BarcodePanelData* barcode_panel_data(Instance* panel) {
  // Checks the instance kind and class name, so a record is answered only for a real
  // "barcodepanel".
  if (!panel || !panel->container || panel->kind != kClassComponent) return nullptr;
  if (!is_control_class(panel, u"barcodepanel")) return nullptr;
  return static_cast<BarcodePanelData*>(panel->container->control_data);
}

int32_t barcode_panel_create(int32_t, Instance* panel, intptr_t, intptr_t) {
  auto* d = static_cast<BarcodePanelData*>(pool_calloc(stage_pool(), sizeof(BarcodePanelData)));
  if (!d) return 1;
  // The whole block of 500 entries, 512 bytes each, is zeroed, so unused entries read as empty
  // captions. If this allocation fails, the record is freed and creation reports 1.
  d->entries = static_cast<BarcodePanelEntry*>(pool_calloc(stage_pool(), sizeof(BarcodePanelEntry) * kBarcodeEntries));
  if (!d->entries) {
    pool_free(stage_pool(), d);
    return 1;
  }
  d->width = 400;
  d->height = 400;
  d->content_height = 10;
  panel->container->control_data = d;
  set_event_handler(panel, kEventDestroy, &barcode_panel_event);
  set_message_proc(panel, &barcode_panel_proc);
  // count is still 0 here, so this first layout draws only the background and makes no bar.
  barcode_panel_layout(panel, d);
  return 0;
}

intptr_t barcode_panel_proc(int32_t message, Instance*, Instance* panel, intptr_t p, intptr_t n) {
  BarcodePanelData* d = barcode_panel_data(panel);
  if (!d) return 0;
  switch (message) {
    case BARCODE_ADD_CAPTION:
      // Once 500 entries are held, further captions and entries are ignored. A caption keeps at
      // most 255 units and does not add to content_height.
      if (!p || d->count >= kBarcodeEntries) break;
      copy_cut(d->entries[d->count].caption, 256, reinterpret_cast<const char16_t*>(p));
      ++d->count;
      break;
    case BARCODE_ADD_ENTRY: {
      // Both pointers are needed. The program keeps at most 63 characters and the caption 223
      // units, and each entry adds 85 px to the content.
      if (!p || !n || d->count >= kBarcodeEntries) break;
      BarcodePanelEntry& e = d->entries[d->count];
      copy_cut(e.programming.program, 64, reinterpret_cast<const char*>(p));
      copy_cut(e.programming.caption, 224, reinterpret_cast<const char16_t*>(n));
      d->content_height += kBarcodeEntryHeight;
      ++d->count;
      // Without a bar yet, the next layout makes one with the grown content_height as its range.
      if (d->scroll_bar) set_scroll_range(d->scroll_bar, SCROLL_BAR_OWN, 0, d->content_height, 1);
      break;
    }
    // BARCODE_GET_COUNT and BARCODE_GET_ENTRIES answer values. Every other message answers 0.
    case BARCODE_GET_COUNT:
      return d->count;
    case BARCODE_REDRAW:
      barcode_panel_layout(panel, d);
      break;
    case BARCODE_GET_ENTRIES:
      return reinterpret_cast<intptr_t>(d->entries);
    // The new size takes effect in the background and clip. A bar already made keeps the position
    // and page it was made with.
    case MSG_SET_SIZE:
      d->width = static_cast<int32_t>(p);
      d->height = static_cast<int32_t>(n);
      barcode_panel_layout(panel, d);
      break;
    case MSG_VSCROLL:
      scroll_panel(panel, d, p);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace kv::ui
