/*
 * Builds and runs the pop-up menu. build_menu_list makes one MenuRecord and hangs it as control
 * data on the host, the panel and the highlight bar, so each handler reaches the same state.
 * menu_list_proc turns messages into item, separator, check and width changes, and into opening
 * and closing. item_event, panel_event and host_event react to pointer and key events, and
 * close_menu walks down through each hovered submenu. The build must run before any message, and a
 * width change removes every item and separator made so far, so the width is set before items are
 * added.
 */
#include "libplenzo/controls/menulist/menu_list.h"

#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/pool/pool.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace {

// The host's clip runs from -10000 to 10000 on both axes, so while it is modal a press almost
// anywhere lands on the host.
constexpr int32_t kHostClip = 10000;

// Looked up by name on every call; draw_check gives up when this answers 0.
int32_t sprite_class() { return find_control_class(u"normalSprite"); }

// Geometry of a menu w pixels wide.
int32_t column_x(int32_t w) { return w * 27 / 223; }
// Integer division by 223 rounded up. For the default width 223 the column line sits at x 27, the
// text at 30 and the separators start at 29; for width 300 they are 36, 40 and 40.
int32_t ceil_223(int32_t v) { return (v + 222) / 223; }
int32_t text_x(int32_t w) { return ceil_223(w * 28) + 2; }
int32_t separator_x(int32_t w) { return ceil_223(w * 29); }

// Host, panel and highlight all carry the same record, so any of them resolves to the menu; a null
// instance or container gives null.
MenuRecord* record_of(Instance* instance) {
  return instance && instance->container ? static_cast<MenuRecord*>(instance->container->control_data) : nullptr;
}

MenuItem* item_of(Instance* item) {
  return item && item->container ? static_cast<MenuItem*>(item->container->control_data) : nullptr;
}

// The box: filled and outlined, with the check-mark column's line.
void draw_box(MenuRecord* m, int32_t h) {
  Instance* panel = m->panel;
  // draw_box runs again after every item and separator, so the old box is cleared before the
  // taller one is drawn.
  clear_drawing(panel);
  draw_rect(panel, 0, 0, m->width + 1, h + 1, kMenuBoxFill);
  draw_frame(panel, 0, 0, m->width + 1, h + 1, kMenuBoxLine, 1);
  const int32_t x = column_x(m->width);
  draw_line(panel, x, 0, x, h, kMenuBoxLine, 1);
}

// The highlight shape at (width - 2) x 26.
void scale_highlight(MenuRecord* m) {
  Instance* shape = m->highlight_shape;
  if (!shape || m->highlight_width <= 0 || m->highlight_height <= 0) return;
  // 16.16 fixed-point factors, with the width rounded up. A shape 221 px wide on a 223-px menu
  // gives (221 * 0x10000 + 220) / 221 = 0x10000, no scaling, and a shape 13 px high gives sy =
  // 0x20000 to reach the 26-px row.
  const int64_t sx = (int64_t{m->width - 2} * 0x10000 + m->highlight_width - 1) / m->highlight_width;
  const int64_t sy = int64_t{kMenuRowHeight} * 0x10000 / m->highlight_height;
  shape->matrix.kind = kMatrixScale;
  shape->matrix.sx = static_cast<int32_t>(sx);
  shape->matrix.sy = static_cast<int32_t>(sy);
  set_content_transform(shape, 0, 0, shape->matrix.sx, shape->matrix.sy, kMatrixScale);
  mark_dirty(m->highlight);
}

// Declared early because close_submenu_of and close_menu call each other down the chain of open
// submenus.
void close_menu(MenuRecord* m);

// Only the given item's submenu closes, and closing it closes that submenu's own hovered submenu,
// and so on. An index of -1 or one past the end makes menu_item answer null, so nothing happens.
void close_submenu_of(MenuRecord* m, int32_t index) {
  if (MenuItem* item = item_of(menu_item(m, index)); item && item->submenu)
    if (MenuRecord* sub = record_of(item->submenu)) close_menu(sub);
}

void close_menu(MenuRecord* m) {
  show_instance(m->highlight, 0);
  show_instance(m->panel, 0);
  close_submenu_of(m, m->hovered);
  m->hovered = -1;
  // A submenu's host is its own sprite and it never pushed a modal, so only a top-level menu pops
  // the modal and hides its host.
  if (!m->is_submenu) {
    pop_modal(m->host);
    show_instance(m->host, 0);
  }
}

void show_highlight_at(MenuRecord* m, int32_t y) {
  move_instance(m->highlight, 1, y);
  show_instance(m->highlight, 1);
}

// Keys: the highlight moves without opening submenus.
void highlight_item(MenuRecord* m, int32_t index) {
  if (index == m->hovered) return;
  close_submenu_of(m, m->hovered);
  // An index at or past item_count wraps to the first item.
  m->hovered = index >= m->item_count ? 0 : index;
  if (MenuItem* item = item_of(menu_item(m, m->hovered))) show_highlight_at(m, item->y);
}

// The submenu at (w, item y) in the panel; one that would reach the
// window's right edge goes left of the parent, one that would reach below
// the window moves up to end at its bottom row (not above the window).
void place_submenu(MenuRecord* m, MenuItem* item) {
  Instance* sub = item->submenu;
  MenuRecord* s = record_of(sub);
  if (!s) return;
  // The submenu is first placed at the parent's right edge, level with the item, in the parent
  // panel's coordinates.
  move_instance(sub, m->width, item->y);
  // For example, a 223-px parent at screen x 700 would put the submenu at 923, which is at or past
  // 822. It moves to x -225, that is, left of the parent's x 0 and 2 px clear of it.
  if (instance_screen_x(sub) + s->width >= kMenuWindowRight) move_instance(sub, -s->width - 2, item->y);
  // The box drawn by draw_box is next_y + 1 high.
  const int32_t height = s->next_y + 1;
  const int32_t top = instance_screen_y(sub);
  // For example, a submenu of height 131 whose top is at screen y 550 would end at 681, past 609.
  // new_top becomes 478, and the sprite moves up by 72 from its current local position.
  if (top + height > kMenuWindowBottom) {
    int32_t new_top = kMenuWindowBottom - height;
    if (new_top < 0) new_top = 0;
    int32_t x = 0, y = 0;
    get_position(sub, &x, &y);
    move_instance(sub, x, y + new_top - top);
  }
}

void open_submenu(MenuRecord* m, MenuItem* item) {
  place_submenu(m, item);
  show_instance(item->submenu, 1);
  // Focus moves to the submenu so that the arrow keys and Escape go to its panel.
  set_focus(item->submenu);
}

// A pick: the menu named by close_target closes, then NT_SELECTED.
void pick(MenuItem* item) {
  // Items with a submenu are ignored here because they open rather than pick.
  if (!item || item->disabled || item->submenu) return;
  MenuRecord* m = item->menu;
  // close_target is the menu's own panel, or the parent's panel for a submenu (set by
  // new_submenu). Closing that record also closes the chain of submenus hovered under it.
  if (MenuRecord* target = record_of(m->close_target)) close_menu(target);
  // For a submenu, host is the submenu sprite, so the notification is raised there and not on the
  // top-level host.
  notify_listeners(m->host, NT_SELECTED, reinterpret_cast<intptr_t>(m->panel), item->index);
}

int32_t item_event(int32_t event, Instance* instance, intptr_t, intptr_t) {
  MenuItem* item = item_of(instance);
  if (!item) return 0;
  MenuRecord* m = item->menu;
  switch (event) {
    case kEventHover: {
      // The highlight moves first. Then the previously hovered item's submenu closes before this
      // item's opens, so only one submenu per level is ever shown.
      if (item->index == m->hovered) break;
      show_highlight_at(m, item->y);
      close_submenu_of(m, m->hovered);
      m->hovered = item->index;
      if (item->submenu)
        open_submenu(m, item);
      else
        set_focus(m->panel);
      break;
    }
    case kEventHoverEnd:
      // Hover stays on an item whose submenu is open, so the pointer can leave the row and move
      // into the submenu.
      if (MenuItem* hovered = item_of(menu_item(m, m->hovered)); hovered && !hovered->submenu) {
        m->hovered = -1;
        show_instance(m->highlight, 0);
      }
      break;
    case kEventTargetPress: pick(item); break;
    case kEventDestroy:
      // The control data is cleared so later lookups through this instance answer null instead of
      // freed memory.
      instance->container->control_data = nullptr;
      pool_free(stage_pool(), item);
      break;
    default: break;
  }
  return 0;
}

void panel_key(MenuRecord* m, int32_t code) {
  // close_menu also closes any open submenu below this one.
  if (code == kv::host::kKeyEscape) {  // a submenu gives the keys back to its parent
    close_menu(m);
    if (m->is_submenu) set_focus(m->parent_panel);
    return;
  }
  if (m->item_count == 0) return;
  const int32_t last = m->item_count - 1;
  switch (code) {
    // Up from no highlight or from the first item wraps to the last item.
    case kv::host::kKeyUp: highlight_item(m, m->hovered <= 0 ? last : m->hovered - 1); break;
    // Down from no highlight or from the last item wraps to item 0.
    case kv::host::kKeyDown: highlight_item(m, m->hovered < 0 || m->hovered >= last ? 0 : m->hovered + 1); break;
    case kv::host::kKeyRight: {
      // With nothing highlighted, Right only highlights the first item, and only when that item is
      // enabled.
      if (m->hovered < 0) {
        if (MenuItem* first = item_of(menu_item(m, 0)); first && !first->disabled) highlight_item(m, 0);
        break;
      }
      if (MenuItem* item = item_of(menu_item(m, m->hovered)); item && item->submenu) open_submenu(m, item);
      break;
    }
    case kv::host::kKeyLeft:
      // Left only closes a submenu and hands focus back to its parent panel.
      if (!m->is_submenu) break;
      m->hovered = -1;
      close_menu(m);
      set_focus(m->parent_panel);
      break;

    // With no highlight, menu_item answers null and pick ignores it.
    case kv::host::kKeyReturn: pick(item_of(menu_item(m, m->hovered))); break;
    default: break;
  }
}

int32_t panel_event(int32_t event, Instance* panel, intptr_t x, intptr_t) {
  MenuRecord* m = record_of(panel);
  if (!m) return 0;
  switch (event) {
    // For a key event x carries the key code.
    case kEventKeyDown: panel_key(m, static_cast<int32_t>(x)); break;
    case kEventTargetPress: close_menu(m); break;  // on the box outside the items
    case kEventHoverEnd:
      if (MenuItem* hovered = item_of(menu_item(m, m->hovered)); hovered && !hovered->submenu) {
        m->hovered = -1;
        show_instance(m->highlight, 0);
      }
      break;
    case kEventDestroy: {
      // A top-level menu removed while open must not stay modal.
      if (!m->is_submenu) pop_modal(m->host);
      // Each of the three instances that still points at this record is cleared before the record
      // is freed.
      for (Instance* i : {m->host, m->highlight, m->panel})
        if (i && i->container && i->container->control_data == m) i->container->control_data = nullptr;
      array_free(&m->items);
      array_free(&m->separators);
      pool_free(stage_pool(), m);
      break;
    }
    default: break;  // 12, 14, 15: a pointer target and a focus holder
  }
  return 0;
}

// The host is modal while open, and its huge clip makes a press outside the panel arrive here.
int32_t host_event(int32_t event, Instance* host, intptr_t, intptr_t) {
  if (event == kEventDestroy) {
    pop_modal(host);
  } else if (MenuRecord* m = record_of(host); m && event == kEventTargetPress) {
    close_menu(m);  // a press outside the open menu picks nothing
  }
  return 0;
}

void draw_check(MenuItem* item, int32_t width) {
  const int32_t sprite = sprite_class();
  Instance* item_instance = item->text ? get_parent(item->text) : nullptr;
  if (!sprite || !item_instance) return;
  // The tick is a sprite in the item's instance (the label's parent), so it moves with the row and
  // can be removed alone.
  Instance* tick = create_instance(sprite, item_instance, 0, 0, kCreateVisible, 2);
  if (!tick) return;
  // A tick centred in the column (the item sits at x 1 of the panel).
  const int32_t cx = column_x(width) / 2 - 1, cy = kMenuRowHeight / 2;
  for (int32_t dy = 0; dy < 2; ++dy) {  // two pixels thick
    draw_line(tick, cx - 4, cy + dy, cx - 1, cy + 3 + dy, kMenuEnabledText, 1);
    draw_line(tick, cx - 1, cy + 3 + dy, cx + 4, cy - 4 + dy, kMenuEnabledText, 1);
  }
  // Kept so that MENU_SET_CHECKED with flag 0 can remove it.
  item->check_image = tick;
}

void add_item(MenuRecord* m, const char16_t* text, Instance* submenu) {
  const int32_t sprite = sprite_class();
  // Each new child of the panel takes id id_counter + 2, and the counter only advances once the
  // instance exists.
  Instance* instance = create_instance(sprite, m->panel, 1, m->next_y, kCreateVisible, m->id_counter + 2);
  if (!instance || !instance->container) return;
  ++m->id_counter;
  // If the item data cannot be allocated, the instance is removed again, so no row exists without
  // its MenuItem.
  auto* item = static_cast<MenuItem*>(pool_calloc(stage_pool(), sizeof(MenuItem)));
  if (!item) {
    remove_instance(&instance);
    return;
  }
  instance->container->control_data = item;
  item->menu = m;
  item->index = m->item_count;
  item->y = m->next_y;
  item->submenu = submenu;
  item->has_submenu = submenu ? 1 : 0;

  const int32_t w = m->width, tx = text_x(w);
  Instance* label = create_instance(kMenuTextClass, instance, tx, 0, kCreateVisible, 1);
  if (TextField* f = text_field_of(label)) {
    const int32_t line = get_line_height(f);
    move_instance(label, tx, (kMenuRowHeight - line) / 2);
    // The text width leaves the check column on both sides. At width 223 that is 223 - 56 - 4 =
    // 163 px, with the label centred in the 26-px row.
    set_text_field_size(f, w - 2 * ceil_223(w * 28) - 4, line);
    set_text_no_background(f, 1);
    int32_t n = 0;
    while (text && text[n]) ++n;
    set_text(f, text ? text : u"", n, 3);
  }
  item->text = label;
  // The array slot index equals item->index, which menu_item relies on.
  array_append(&m->items, &instance, sizeof instance);
  ++m->item_count;
  m->next_y += kMenuRowHeight;
  // After the first item next_y is 27, so the box becomes 28 px high.
  draw_box(m, m->next_y + 1);

  set_container_clip_bounds(instance, 0, 0, w, kMenuRowHeight + 1);
  for (int32_t event : {kEventDestroy, kEventHover, kEventHoverEnd, kEventTargetPress})
    set_event_handler(instance, event, &item_event);
  if (submenu) {
    const Rgba arrow = kMenuArrow;
    // A filled triangle pointing right, 8 to 12 px from the right edge and centred on the row's
    // middle at y 13.
    draw_path(instance, kPathFillStyle, &arrow);
    draw_path(instance, kPathMoveTo, w - 8, 13);
    draw_path(instance, kPathLineTo, w - 12, 9);
    draw_path(instance, kPathLineTo, w - 12, 17);
    draw_path(instance, kPathLineTo, w - 8, 13);
    draw_path(instance, kPathEndFill);
  }
}

void add_separator(MenuRecord* m) {
  // A separator takes 5 px in all. After one item (next_y 27) its two lines fall at y 29 and 30,
  // and next_y ends at 32.
  m->next_y += 2;
  Instance* sep = create_instance(sprite_class(), m->panel, 0, 0, kCreateVisible, m->id_counter + 2);
  if (sep) {
    ++m->id_counter;
    const int32_t x0 = separator_x(m->width), x1 = m->width - 2;
    draw_line(sep, x0, m->next_y, x1, m->next_y, kMenuSeparatorUpper, 1);
    draw_line(sep, x0, m->next_y + 1, x1, m->next_y + 1, kMenuSeparatorLower, 1);
    array_append(&m->separators, &sep, sizeof sep);
  }
  m->next_y += 3;
  draw_box(m, m->next_y + 1);
}

Instance* new_submenu(MenuRecord* m) {
  Instance* sub = create_instance(sprite_class(), m->panel, 0, 0, kCreateVisible, m->id_counter + 2);
  if (!sub || !sub->container) return nullptr;
  ++m->id_counter;
  // The record exists before build_menu_list runs, so the build takes its second branch and makes
  // the sprite its own host and panel.
  auto* s = static_cast<MenuRecord*>(pool_calloc(stage_pool(), sizeof(MenuRecord)));
  if (!s) {
    remove_instance(&sub);
    return nullptr;
  }
  s->width = kMenuDefaultWidth;
  sub->container->control_data = s;
  build_menu_list(sub);
  // Set after the build, which does not touch these fields.
  s->is_submenu = 1;
  s->parent_panel = m->panel;
  s->close_target = m->panel;
  // The submenu stays hidden until its item is hovered or opened with Right.
  show_instance(sub, 0);
  return sub;
}

// Width change: the items and separators made so far go (they could no
// longer be told from the new ones), the highlight follows the width.
void set_width(MenuRecord* m, int32_t width) {
  m->width = width;
  // The box is reset to 1 px only when something was removed.
  const bool had_items = m->item_count > 0 || array_count(&m->separators) > 0;
  for (DynArray* list : {&m->items, &m->separators}) {
    for (int32_t i = 0; i < array_count(list); ++i) {
      // The pointer is copied to a local before removal, and the whole list is cleared afterwards.
      Instance* instance = *static_cast<Instance**>(array_at(list, i, sizeof(Instance*)));
      remove_instance(&instance);
    }
    array_clear(list);
  }
  m->item_count = 0;
  m->hovered = -1;
  show_instance(m->highlight, 0);
  if (had_items) {
    m->next_y = 1;
    draw_box(m, 1);
  }
  scale_highlight(m);
}

}  // namespace

MenuRecord* menu_record(Instance* menu) { return record_of(menu); }

Instance* menu_item(MenuRecord* m, int32_t index) {
  // Null outside 0 .. item_count - 1; array_at may also answer null.
  if (!m || index < 0 || index >= m->item_count) return nullptr;
  auto* slot = static_cast<Instance**>(array_at(&m->items, index, sizeof(Instance*)));
  return slot ? *slot : nullptr;
}

Instance* build_menu_list(Instance* instance) {
  if (!instance || !instance->container) return nullptr;
  MenuRecord* m = record_of(instance);
  // First build on a "menuList" instance: a new record, and a panel child with id 1. If the panel
  // fails, the record is detached and freed.
  if (!m) {
    m = static_cast<MenuRecord*>(pool_calloc(stage_pool(), sizeof(MenuRecord)));
    if (!m) return nullptr;
    m->width = kMenuDefaultWidth;
    instance->container->control_data = m;
    m->host = instance;
    m->panel = create_instance(sprite_class(), instance, 0, 0, kCreateVisible, 1);
    if (!m->panel || !m->panel->container) {
      instance->container->control_data = nullptr;
      pool_free(stage_pool(), m);
      return nullptr;
    }
    m->panel->container->control_data = m;
    set_container_clip_bounds(instance, -kHostClip, -kHostClip, kHostClip, kHostClip);
    set_event_handler(instance, kEventTargetPress, &host_event);
    set_event_handler(instance, kEventDestroy, &host_event);
  } else {
    m->host = instance;
    m->panel = instance;
  }
  // Both branches reset the same state, including the width, to the default.
  m->item_count = 0;
  m->hovered = -1;
  m->width = kMenuDefaultWidth;
  m->next_y = 1;
  m->close_target = m->panel;
  array_init(&m->items, sizeof(Instance*));
  array_init(&m->separators, sizeof(Instance*));
  draw_box(m, 1);
  for (int32_t event : {kEventFocusGained, kEventFocusLost, kEventKeyDown, kEventDestroy, kEventTargetPress,
                        kEventHoverEnd, kEventHover})
    set_event_handler(m->panel, event, &panel_event);

  // The highlight bar shares the record. Its shape's natural size is read once, so that
  // scale_highlight can fit it to each new width.
  m->highlight = create_instance(sprite_class(), m->panel, 1, 0, kCreateVisible, 1);
  if (m->highlight && m->highlight->container) {
    m->highlight->container->control_data = m;
    m->highlight_shape = create_instance(kMenuHighlightClass, m->highlight, 0, 0, kCreateVisible, 1);
    m->highlight_width = class_width(kMenuHighlightClass);
    m->highlight_height = class_height(kMenuHighlightClass);
    scale_highlight(m);
    show_instance(m->highlight, 0);
  }
  // Everything starts hidden until MENU_OPEN; messages reach the host's proc.
  show_instance(m->panel, 0);
  show_instance(m->host, 0);
  set_message_proc(m->host, &menu_list_proc);
  return m->panel;
}

int32_t menu_list_create(int32_t, Instance* instance, intptr_t, intptr_t) {
  build_menu_list(instance);
  return 0;
}

intptr_t menu_list_proc(int32_t message, Instance*, Instance* target, intptr_t p, intptr_t n) {
  // Target may be the host, the panel or the highlight, since all three share the record.
  MenuRecord* m = record_of(target);
  if (!m) return 0;
  switch (message) {
    case MENU_CLOSE: close_menu(m); break;
    case MENU_OPEN:
      // Hover is reset on every open, so no stale highlight from an earlier visit shows.
      bring_to_front(m->panel);
      m->hovered = -1;
      show_instance(m->highlight, 0);
      show_instance(m->panel, 1);
      bring_to_front(m->host);
      if (!m->is_submenu) {
        // Only a top-level menu becomes modal and shows its host; a submenu's host is its panel.
        push_modal(m->host);
        show_instance(m->host, 1);
      }
      set_focus(m->panel);
      break;
    case MENU_IS_OPEN: return is_visible(m->panel);
    case MENU_ADD_ITEM: add_item(m, reinterpret_cast<const char16_t*>(p), reinterpret_cast<Instance*>(n)); break;
    case MENU_ADD_SEPARATOR: add_separator(m); break;
    case MENU_SET_DISABLED: {
      MenuItem* item = item_of(menu_item(m, static_cast<int32_t>(p)));
      const int32_t flag = n ? 1 : 0;
      // A repeated flag changes nothing.
      if (!item || item->disabled == flag) break;
      item->disabled = flag;
      if (TextField* f = text_field_of(item->text)) {
        const Rgba colour = flag ? kMenuDisabledText : kMenuEnabledText;
        set_text_color(f, &colour);
      }
      mark_dirty(item->text);
      break;
    }
    case MENU_NEW_SUBMENU: return reinterpret_cast<intptr_t>(new_submenu(m));
    case MENU_SET_CHECKED: {
      MenuItem* item = item_of(menu_item(m, static_cast<int32_t>(p)));
      const int32_t flag = n ? 1 : 0;
      // A repeated flag is skipped, so a second tick is never drawn over the first.
      if (!item || item->checked == flag) break;
      item->checked = flag;
      if (flag) {
        draw_check(item, m->width);
      } else if (item->check_image) {
        remove_instance(&item->check_image);
      }
      break;
    }
    // Only p, the width, is used; n is ignored.
    case MSG_SET_SIZE: set_width(m, static_cast<int32_t>(p)); break;
    default: break;
  }
  return 0;
}

void define_menu_text_class(const char16_t* face, const uint8_t* colour, int32_t italic, int32_t bold,
                            int32_t size) {
  char16_t* copy = nullptr;
  // The face is copied into the stage pool, with an empty face when null, and the copy is handed
  // to the text class.
  pool_wcsdup(face ? face : u"", &copy);
  int32_t words[7];
  init_text_transform(words);
  // Italic sets bit 0x2 and bold sets bit 0x1; the size is converted to twips before the class is
  // defined.
  const int32_t style = (italic ? 0x2 : 0) | (bold ? 0x1 : 0);
  define_text_class(kMenuTextClass, 0, 0, kTextReadOnly | kTextColour | kTextFont, words, style, to_twips(size),
                    copy, 0, 0, 0, colour, 0);
}

}  // namespace kv::ui
