// "TabPanel": tabs, their items, the header strip and its events.
#include "libplenzo/controls/tabpanel/tab_panel.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"

namespace kv::ui {

namespace {

constexpr Rgba kFrameColour{153, 187, 232, 255};
constexpr Rgba kCurrentCaption{21, 66, 139, 255};
constexpr Rgba kOtherCaption{65, 106, 163, 255};
// The close box stands kCloseBoxRight px left of its header's right end and kCloseBoxY px down;
// with the narrowest header of 92 px its left edge is at x + 75.
constexpr int32_t kCloseBoxRight = kTabHeaderWidth - 75, kCloseBoxY = 5;  // the box from the header's right end
// A label gets its header's width less kLabelRoom (30 px), so a 92 px header carries a 62 px label
// placed kLabelX px in.
constexpr int32_t kLabelX = 10, kLabelRoom = kTabHeaderWidth - 62;  // a header's width less its label's
constexpr int32_t kStripHeight = 25;
constexpr int32_t kFirstHeaderX = 3;

// Short local name for tab_panel_data, which yields null for a panel without data and so guards
// every caller.
TabPanelData* data_of(Instance* panel) { return tab_panel_data(panel); }

// Every child panel area (page container, page area, tab strip) is a visible normalSprite with a
// fixed id, so find_child and remove_child can reach it again by that id.
Instance* sprite(Instance* parent, int32_t x, int32_t y, int32_t id) {
  return create_instance(find_control_class(u"normalSprite"), parent, x, y, kCreateVisible, id);
}

// Copies at most kTabCaptionUnits - 1 units and always writes the terminator; a null caption gives
// an empty one.
void copy_caption(char16_t* out, const char16_t* caption) {
  int32_t n = 0;
  while (caption && n < kTabCaptionUnits - 1 && caption[n]) out[n] = caption[n], ++n;
  out[n] = 0;
}

// Exact unit-by-unit comparison up to the terminator; both pointers must be non-null.
bool same_caption(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Records come from pool_calloc on the stage pool, so they go back to the same pool.
void free_record(TabRecord* r) { pool_free(stage_pool(), r); }

// A label of the strip at (x, y), w x h, with the caption in its look.
void strip_label(Instance* strip, int32_t x, int32_t y, int32_t id, int32_t w, const char16_t* text, bool bold,
                 const Rgba& colour) {
  // A failed label creation leaves the strip without that label and sends nothing.
  Instance* label = create_label(strip, x, y, id);
  if (!label) return;
  send_message(strip, label, MSG_SET_SIZE, w, 24);
  send_message(strip, label, LABEL_SET_BOLD_ITALIC, bold ? 1 : 0, 0);
  // The colour goes by address, not by value, through the message's pointer-sized parameter.
  send_message(strip, label, LABEL_SET_COLOR, reinterpret_cast<intptr_t>(&colour), 0);
  send_message(strip, label, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(text), text_units(text));
}

// Corners are inclusive, so (0, 22)–(w-1, 24) becomes a w x 3 frame.
void stroke_box(Instance* panel, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  draw_frame(panel, x0, y0, x1 - x0 + 1, y1 - y0 + 1, kFrameColour, 1);
}

void remove_child(Instance* parent, int32_t id) {
  if (Instance* child = find_child(parent, id)) remove_instance(&child);
}

// Where the headers stand in the strip, from the first one's left end.
struct HeaderSpan {
  int32_t start, width;
};

// Walks at most count records, so the uncounted placeholder of an empty panel yields no span and
// the result is empty. Starts are relative to the first header; e.g. widths 92 and 120 give {0,92}
// and {92,120}.
std::vector<HeaderSpan> header_spans(const TabPanelData* d) {
  std::vector<HeaderSpan> spans;
  int32_t x = 0;
  int32_t i = 0;
  for (const TabRecord* r = d->first_tab; r && i < d->count; r = r->next, ++i) {
    spans.push_back({x, tab_header_width(r->caption)});
    x += spans.back().width;
  }
  return spans;
}

// Zero for no headers, else the right end of the last span.
int32_t headers_width(const std::vector<HeaderSpan>& spans) {
  return spans.empty() ? 0 : spans.back().start + spans.back().width;
}

// The header under a strip x: a press left of the first header counts as
// header 0 until the arrow has had its say; past the last one, the count.
int32_t header_index(const TabPanelData* d, intptr_t x) {
  // The spans are rebuilt on each call from the captions, so they always match the current list.
  const std::vector<HeaderSpan> spans = header_spans(d);
  // Makes x relative to the first header; with scroll_x 3 and spans {0,92},{92,120}, x = 100 gives
  // 97, which lies in header 1.
  const intptr_t at = x - d->scroll_x;
  int32_t i = 0;
  while (i < static_cast<int32_t>(spans.size()) && at >= spans[size_t(i)].start + spans[size_t(i)].width) ++i;
  return i;
}

// Arrows take precedence over the header under them, but only once the press lies on some header;
// a press beyond the last header does nothing, even on an arrow.
void strip_press(Instance* panel, TabPanelData* d, int32_t x, int32_t y) {
  const int32_t i = header_index(d, x);
  if (i >= d->count) return;
  const std::vector<HeaderSpan> spans = header_spans(d);
  const int32_t total = headers_width(spans);
  if (total > d->width) {
    const int32_t right = class_width(kTabRightArrow), left = class_width(kTabLeftArrow);
    if (x > d->width - right) {
      // The right arrow scrolls one narrow-header step left, but never so far that the last header
      // ends left of the arrow: width 400, total 600 and a 20 px arrow floor scroll_x at -220.
      d->scroll_x = std::max(d->scroll_x - kTabHeaderWidth, d->width - total - right);
      tab_panel_layout(panel);
      return;
    }
    if (x < left) {
      // The left arrow steps back right; any positive result snaps to kFirstHeaderX so the first
      // header never drifts right of its resting place.
      d->scroll_x += kTabHeaderWidth;
      if (d->scroll_x > 0) d->scroll_x = kFirstHeaderX;
      tab_panel_layout(panel);
      return;
    }
  }
  if (i < 0) return;
  const HeaderSpan& span = spans[size_t(i)];
  // The close box's x in strip coordinates, as tab_panel_layout places it; the hit test uses
  // strict inequalities against the box's class size.
  const int32_t bx = d->scroll_x + span.start + span.width - kCloseBoxRight;
  const int32_t cw = class_width(kTabClose), ch = class_height(kTabClose);
  // Pressing the close box of a closable tab removes it; any other press on a header selects that
  // tab.
  if (bx < x && x < bx + cw && kCloseBoxY < y && y < ch + kCloseBoxY && tab_at(panel, i)->closable)
    remove_tab(panel, i);
  else
    select_tab(panel, i);
}

}  // namespace

int32_t tab_header_width(const char16_t* caption) {
  // Measured bold, as the current tab shows it, so choosing a tab moves nothing.
  const int32_t text = label_text_width(caption, text_units(caption), true);
  // Caption width plus 4 plus the label room, clamped: a caption 100 px wide gives 134, one of 10
  // px gives the minimum of 92, one of 300 px the maximum of 200.
  return std::clamp(text + 4 + kLabelRoom, kTabHeaderWidth, kTabHeaderMaxWidth);
}

TabPanelData* tab_panel_data(Instance* panel) {
  // The data hangs off the panel's container as control_data, which tab_panel_create sets and the
  // destroy event clears.
  return panel && panel->container ? static_cast<TabPanelData*>(panel->container->control_data) : nullptr;
}

TabRecord* tab_at(Instance* panel, int32_t i) {
  TabPanelData* d = data_of(panel);
  if (!d) return nullptr;
  // An empty list gets a zeroed placeholder record on first use; a failed allocation makes the
  // function answer null.
  if (!d->first_tab) d->first_tab = static_cast<TabRecord*>(pool_calloc(stage_pool(), sizeof(TabRecord)));
  TabRecord* r = d->first_tab;
  // Stops at the last record, so i past the end or negative both yield the last tab; i = 0 always
  // yields the first record.
  for (int32_t k = 0; r && r->next && (i < 0 || k < i); ++k) r = r->next;
  return r;
}

// Inserts after the clamped tab `after`, so no tab can be placed before tab 0. The new tab becomes
// current without NT_SELECTED being raised.
int32_t add_tab(Instance* panel, int32_t after, const char16_t* caption) {
  TabPanelData* d = data_of(panel);
  if (!d) return 0;
  TabRecord* r = tab_at(panel, after);
  if (!r) return 0;
  // The placeholder is the record of a panel without tabs (a tab may well
  // have an empty caption).
  int32_t index = 0;
  if (d->count > 0) {
    auto* added = static_cast<TabRecord*>(pool_calloc(stage_pool(), sizeof(TabRecord)));
    // Without memory nothing changes and the current index comes back.
    if (!added) return d->current;
    added->next = r->next;
    r->next = added;
    r = added;
    // The new record's index is counted from the head: after = -1 with three tabs puts it at 3.
    for (TabRecord* t = d->first_tab; t != r; t = t->next) ++index;
  } else {
    TabRecord* keep = r->next;
    // The placeholder is cleared of whatever TAB_SET_CLOSABLE or TAB_SET_BACKGROUND left in it
    // before it becomes tab 0; only its link survives.
    std::memset(r, 0, sizeof *r);
    r->next = keep;
  }
  copy_caption(r->caption, caption);
  r->closable = 1;
  // The index where the tab went, also when `after` lay past the last tab.
  d->current = index;
  ++d->count;
  const std::vector<HeaderSpan> spans = header_spans(d);
  if (headers_width(spans) > d->width) {
    const HeaderSpan& added_span = spans[size_t(d->current)];
    // When the headers overflow, scrolls so the added header's right end sits just left of the
    // right arrow.
    d->scroll_x = d->width - (added_span.start + added_span.width) - class_width(kTabRightArrow);
  }
  tab_panel_layout(panel);
  return d->current;
}

void select_tab(Instance* panel, int32_t i) {
  TabPanelData* d = data_of(panel);
  // The bounds check also rules out a panel without tabs, since then count is 0.
  if (!d || i < 0 || i >= d->count || i == d->current) return;
  const int32_t previous = d->current;
  d->current = i;
  const std::vector<HeaderSpan> spans = header_spans(d);
  if (headers_width(spans) > d->width) {
    const int32_t right = class_width(kTabRightArrow);
    const int32_t start = spans[size_t(i)].start, end = start + spans[size_t(i)].width;
    // A header cut off at the left is brought to start just right of the left arrow; one cut off
    // at the right is brought to end just left of the right arrow.
    if (d->scroll_x + start < 0)
      d->scroll_x = class_width(kTabLeftArrow) - start;
    else if (d->scroll_x + end > d->width - right)
      d->scroll_x = d->width - end - right;
  }
  tab_panel_layout(panel);
  // Listeners hear of the change only after the layout shows it.
  notify_listeners(panel, NT_SELECTED, i, previous);
}

void remove_tab(Instance* panel, int32_t i) {
  TabPanelData* d = data_of(panel);
  if (!d || d->count <= 0) return;  // only the placeholder, if anything
  // The tab actually removed: tab_at's clamping.
  const int32_t k = i < 0 || i >= d->count ? d->count - 1 : i;
  // Hides the tip first, since it may still show the caption of the tab being removed.
  send_tip(TIP_SHOW, 0);
  // Listeners get the tab's index and the count before anything is removed.
  notify_listeners(panel, NT_SELECTING, k, d->count);
  d = data_of(panel);  // a listener may have destroyed the panel
  if (!d || d->count <= 0) return;
  TabRecord** link = &d->first_tab;
  // Walks link pointers so that unlinking the head and unlinking a later record are handled alike.
  for (int32_t n = 0; n < k && (*link)->next; ++n) link = &(*link)->next;
  TabRecord* r = *link;
  *link = r->next;
  for (int32_t n = 0; n < kTabItemSlots && r->items[n]; ++n) {
    // With keep_pages set the items are only hidden and stay alive; otherwise each is removed
    // through its slot.
    if (d->keep_pages)
      show_instance(r->items[n], 0);
    else
      remove_instance(&r->items[n]);
  }
  free_record(r);
  --d->count;
  // A removal at or before the current tab moves current back by one, except that removing tab 0
  // makes tab 0 current: current 2 and removing tab 1 gives 1, removing tab 0 gives 0, removing
  // tab 3 leaves 2.
  if (k <= d->current) d->current = k > 0 ? d->current - 1 : 0;
  if (d->count == 0) d->current = 0;
  const int32_t left = class_width(kTabLeftArrow);
  const std::vector<HeaderSpan> spans = header_spans(d);
  // If the list was scrolled left so far that the remaining headers now end at or before the left
  // arrow, scrolls back so the last header starts at the arrow.
  if (d->scroll_x < 0 && headers_width(spans) + d->scroll_x <= left)
    d->scroll_x = left - (spans.empty() ? 0 : spans.back().start);
  // The last tab gone, the page container gets an empty page again, as at creation.
  if (d->count == 0) create_instance(kTabEmptyPage, d->page_container, 0, 0, kCreateVisible, 0);
  tab_panel_layout(panel);
}

void tab_panel_layout(Instance* panel) {
  TabPanelData* d = data_of(panel);
  if (!d) return;
  const int32_t w = d->width, h = d->height;
  // Everything drawn and every strip child is rebuilt on each call; child ids are handed out from
  // 1 in building order.
  clear_drawing(panel);
  stroke_box(panel, 0, 22, w - 1, 24);
  stroke_box(panel, 0, 24, w - 1, h - 1);
  // The page container sits at (1, 25), inside the frame, so it is clipped to the frame's inner
  // size.
  set_container_clip_size(d->page_container, w - 2, h - 26);
  Instance* strip = d->tab_strip;
  int32_t id = 1;
  // Without tabs: the placeholder's "Welcome" header, no page area, no arrows, and the strip back
  // at rest.
  if (d->count == 0) {
    d->scroll_x = kFirstHeaderX;
    create_instance(kTabHeaderCurrent, strip, kFirstHeaderX, 0, kCreateVisible, id++);
    strip_label(strip, 13, 4, id++, 90, u"Welcome", true, kCurrentCaption);
    remove_child(panel, kTabPageAreaId);
    d->page_area = nullptr;
    remove_child(strip, kTabLeftArrowId);
    remove_child(strip, kTabRightArrowId);
  } else {
    if (!find_child(panel, kTabPageAreaId)) d->page_area = sprite(panel, 1, 25, kTabPageAreaId);
    set_container_clip_size(d->page_area, w - 2, 36);
    const std::vector<HeaderSpan> spans = header_spans(d);
    // Arrows appear only when the headers are wider than the panel; when they fit, scrolling is
    // reset.
    if (headers_width(spans) <= w) {
      remove_child(strip, kTabLeftArrowId);
      remove_child(strip, kTabRightArrowId);
      d->scroll_x = kFirstHeaderX;
    } else {
      set_container_clip_size(strip, w, kStripHeight);
      create_instance(kTabLeftArrow, strip, 0, 0, kCreateVisible, kTabLeftArrowId);
      create_instance(kTabRightArrow, strip, w - class_width(kTabRightArrow) + 1, 0, kCreateVisible,
                      kTabRightArrowId);
      // A positive scroll here means the resting position, which is moved right of the left arrow.
      if (d->scroll_x > 0) d->scroll_x = class_width(kTabLeftArrow) + kFirstHeaderX;
    }
    TabRecord* current = nullptr;
    int32_t index = 0;
    for (TabRecord* r = d->first_tab; r; r = r->next, ++index) {
      if (index == d->current) current = r;
      // Every tab's visible items are hidden first, so afterwards only the current tab's items are
      // shown.
      for (int32_t n = 0; n < kTabItemSlots && r->items[n]; ++n)
        if (is_visible(r->items[n])) show_instance(r->items[n], 0);
    }
    if (current) {
      for (int32_t n = 0; n < kTabItemSlots && current->items[n]; ++n) show_instance(current->items[n], 1);
      // The current tab's page background goes into the page area: its own class, or
      // kTabDefaultPage when it has none.
      create_instance(current->background_class ? current->background_class : kTabDefaultPage, d->page_area, 0, 0,
                      kCreateVisible, 0);
    }
    int32_t x = d->scroll_x;
    index = 0;
    // Builds headers from scroll_x rightward and stops after the first header that starts beyond
    // the panel's width; header 0 is always built.
    for (TabRecord* r = d->first_tab; r && index < d->count && (index == 0 || x <= w); r = r->next, ++index) {
      const bool is_current = index == d->current;
      const int32_t hw = spans[size_t(index)].width, lw = hw - kLabelRoom;
      // The header's picture stretched to the header's width.
      Instance* header = create_instance(is_current ? kTabHeaderCurrent : kTabHeader, strip, x, 0, kCreateVisible, id++);
      // Only wider-than-minimum headers need scaling.
      if (hw != kTabHeaderWidth) scale_to_size(header, hw, 0);
      if (r->closable)
        create_instance(kTabClose, strip, x + hw - kCloseBoxRight, kCloseBoxY, kCreateVisible, id++);
      // The label keeps a few pixels for the text field's own margins; a
      // caption past the widest header ends in an ellipsis.
      const std::u16string caption = fitted_label_text(r->caption, text_units(r->caption), lw - 4, is_current);
      strip_label(strip, x + kLabelX, 4, id++, lw, caption.c_str(), is_current,
                  is_current ? kCurrentCaption : kOtherCaption);
      x += hw;
    }
  }
  // Headers of an earlier layout beyond the ones just built.
  for (Instance* old = find_child(strip, id); old; old = find_child(strip, ++id)) remove_instance(&old);
  mark_container_dirty(panel->container);
}

// Data is attached to the container before the first layout, since every later step finds it
// through tab_panel_data; the answer is always 0.
int32_t tab_panel_create(int32_t, Instance* panel, intptr_t, intptr_t) {
  if (!panel || !panel->container) return 0;
  auto* d = static_cast<TabPanelData*>(pool_calloc(stage_pool(), sizeof(TabPanelData)));
  if (!d) return 0;
  panel->container->control_data = d;
  // The page container starts with an empty page, as a panel without tabs shows.
  d->page_container = sprite(panel, 1, 25, kTabPageContainerId);
  create_instance(kTabEmptyPage, d->page_container, 0, 0, kCreateVisible, 0);
  d->tab_strip = sprite(panel, 0, 0, kTabStripId);
  set_event_handler(d->tab_strip, kEventHover, &tab_strip_event);
  set_event_handler(d->tab_strip, kEventHoverEnd, &tab_strip_event);
  set_event_handler(d->tab_strip, kEventTargetPress, &tab_strip_event);
  d->width = d->height = 400;
  d->scroll_x = kFirstHeaderX;
  // The panel's destroy goes to the same handler as the strip's events; tab_strip_event tells them
  // apart by the event.
  set_event_handler(panel, kEventDestroy, &tab_strip_event);
  set_message_proc(panel, &tab_panel_proc);
  tab_panel_layout(panel);
  return 0;
}

intptr_t tab_panel_proc(int32_t message, Instance*, Instance* panel, intptr_t p, intptr_t n) {
  TabPanelData* d = data_of(panel);
  if (!d) return 0;
  const auto index = static_cast<int32_t>(p);
  switch (message) {
    case TAB_ADD:
      // Each added tab first gets a page instance in the page container.
      create_instance(kTabPage, d->page_container, 0, 0, kCreateVisible, 0);
      return add_tab(panel, index, reinterpret_cast<const char16_t*>(n));
    case TAB_REMOVE:
      remove_tab(panel, index);
      break;
    case TAB_ADD_ITEM: {
      TabRecord* r = tab_at(panel, index);
      // The last slot stays null: it ends the list.
      if (!r || r->item_count < 0 || r->item_count >= kTabItemSlots - 1) break;
      r->items[r->item_count++] = reinterpret_cast<Instance*>(n);
      tab_panel_layout(panel);
      break;
    }
    case TAB_SELECT:
      select_tab(panel, index);
      break;
    case TAB_SET_CLOSABLE:
      // On a panel without tabs this sets the placeholder's flag, which the next add_tab clears.
      if (TabRecord* r = tab_at(panel, index)) r->closable = static_cast<int32_t>(n);
      tab_panel_layout(panel);
      break;
    case TAB_KEEP_PAGES:
      d->keep_pages = index;
      break;
    case TAB_REMOVE_ALL:
      // From the last tab backwards; the loop stops as soon as the panel's data is gone, since a
      // listener may destroy the panel.
      for (int32_t i = d->count - 1; i >= 0 && data_of(panel) && d->count > 0; --i) remove_tab(panel, i);
      break;
    case TAB_FIND: {
      // A null caption answers 0, the same as a match on tab 0.
      if (!p) return 0;
      const auto* caption = reinterpret_cast<const char16_t*>(p);
      int32_t i = 0;
      for (TabRecord* r = d->first_tab; r && i < d->count; r = r->next, ++i)
        if (same_caption(r->caption, caption)) return i;
      return -1;
    }
    case TAB_SHOW_ITEMS: {
      if (d->count == 0) break;
      TabRecord* r = tab_at(panel, d->current);
      // The panel's count is non-zero here, so tab_at answers a counted record.
      for (int32_t i = 0; i < kTabItemSlots && r->items[i]; ++i) send_message(panel, r->items[i], MSG_SHOW, 0, 0);
      break;
    }
    case TAB_SET_BACKGROUND:
      if (TabRecord* r = tab_at(panel, index)) r->background_class = static_cast<int32_t>(n);
      tab_panel_layout(panel);
      break;
    case TAB_RECORD:
      return reinterpret_cast<intptr_t>(tab_at(panel, index));
    case TAB_ITEM: {
      TabRecord* r = tab_at(panel, index);
      // Item indexes outside 0 .. item_count - 1 answer null.
      if (!r || n < 0 || n >= r->item_count) return 0;
      return reinterpret_cast<intptr_t>(r->items[n]);
    }
    case MSG_SET_SIZE:
      // p is the width and n the height, in px.
      d->width = index;
      d->height = static_cast<int32_t>(n);
      tab_panel_layout(panel);
      break;
    default:
      break;
  }
  return 0;
}

int32_t tab_strip_event(int32_t event, Instance* owner, intptr_t x, intptr_t y) {
  if (!owner || !owner->container) return 0;
  if (event == kEventDestroy) {
    TabPanelData* d = data_of(owner);
    if (!d) return 0;
    // Frees each record still linked, the placeholder included, then the data, and clears
    // control_data so later lookups find nothing.
    for (TabRecord* r = d->first_tab; r;) {
      TabRecord* next = r->next;
      free_record(r);
      r = next;
    }
    pool_free(stage_pool(), d);
    owner->container->control_data = nullptr;
    return 0;
  }
  // For strip events the owner is the strip; the panel is reached as the owner of the strip's
  // parent.
  Instance* panel = owner->parent ? owner->parent->owner : nullptr;
  TabPanelData* d = data_of(panel);
  if (!d) return 0;
  switch (event) {
    case kEventTargetPress:
      strip_press(panel, d, static_cast<int32_t>(x), static_cast<int32_t>(y));
      break;
    case kEventHover: {
      const int32_t i = header_index(d, x);
      if (i < 0 || i >= d->count) break;
      Stage* stage = current_stage();
      send_tip(TIP_SET_TEXT, reinterpret_cast<intptr_t>(tab_at(panel, i)->caption));
      // The tip shows the hovered tab's full caption 15 px below and right of the mouse, which
      // helps with captions cut by an ellipsis.
      send_tip(TIP_MOVE, stage->mouse_x + 15, stage->mouse_y + 15);
      send_tip(TIP_SHOW, 1);
      break;
    }
    case kEventHoverEnd:
      send_tip(TIP_SHOW, 0);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace kv::ui
