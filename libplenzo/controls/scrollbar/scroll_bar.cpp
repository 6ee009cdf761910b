/*
 * Builds a scroll bar from five component instances: the "SB_CTL" bar and, as its children, a
 * frame, two arrows and a thumb. All five reach one ScrollBar record through their container's
 * control data. attach_scroll_bars allocates the record, stores it on the bar, then creates the
 * parts; scroll_bar_create, the classes' create hook, copies the record to each part, wires its
 * handlers and draws the frame and arrows. Arrow and frame presses send scroll codes to the bar's
 * parent and repeat them on a timer; thumb drags turn pointer motion into track positions. The
 * set_ and get_ calls read and write range, page and position and lay the thumb out again; the
 * bar's destroy handler frees the record.
 */
#include "libplenzo/controls/scrollbar/scroll_bar.h"

#include <initializer_list>

#include "libplenzo/controls/controls_part.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/pool/pool.h"

namespace kv::ui {

namespace {

// The scroll bar's own copy of the skin held by the controls part, or no_skin() when there is no
// part.
const SkinProperty& skin() {
  const ControlsPart* part = controls_part();
  return part ? part->scroll_bar.skin : no_skin();
}

// kPartBar + i corresponds to kPartNames[i], so both lists must stay in the same order.
enum Part { kPartNone, kPartBar, kPartFrame, kPartUp, kPartDown, kPartThumb };

// attach_scroll_bars also relies on this order: ids[0] is the bar, 1 the frame, 2 the up arrow, 3
// the down arrow and 4 the thumb.
constexpr const char16_t* kPartNames[] = {u"SB_CTL", u"SB_CTL_FRAME", u"SB_CTL_UP", u"SB_CTL_DOWN",
                                          u"SB_CTL_BLOCK"};

bool same(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

// Classifies an instance by its component class name; a non-component, an unnamed class or any
// other name gives kPartNone.
Part part_of(Instance* instance) {
  if (!instance || !instance->class_record || instance->class_record->kind != kClassComponent) return kPartNone;
  const auto* cls = static_cast<const ComponentClass*>(instance->class_record->definition);
  if (!cls || !cls->name) return kPartNone;
  for (int i = 0; i < 5; ++i)
    if (same(cls->name, kPartNames[i])) return static_cast<Part>(kPartBar + i);
  return kPartNone;
}

// The skin's other[0] and other[1] are the vertical and horizontal thicknesses, and other[2] is
// the arrow length.
int32_t arrow_length() { return skin().other[2]; }
bool vertical(const ScrollBar* sb) { return (sb->style & SCROLL_STYLE_VERTICAL) != 0; }
int32_t bar_length(const ScrollBar* sb) { return vertical(sb) ? sb->height : sb->width; }
int32_t thickness(const ScrollBar* sb) { return vertical(sb) ? skin().other[0] : skin().other[1]; }
int32_t thumb_start(const ScrollBar* sb) { return vertical(sb) ? sb->thumb_y0 : sb->thumb_x0; }
int32_t thumb_end(const ScrollBar* sb) { return vertical(sb) ? sb->thumb_y1 : sb->thumb_x1; }

// The skin colour's four bytes, taken in order as red, green, blue and alpha.
Rgba skin_colour(int i) {
  const uint8_t* c = skin().colors[i];
  return {c[0], c[1], c[2], c[3]};
}

// The bar of an operation: an "SB_CTL" component or text instance with its
// record, and a known selector.
ScrollBar* checked_bar(Instance* bar, int32_t selector) {
  // Only instance kinds 0 to 2 and selectors 0 to 2 are accepted; every accepted selector
  // addresses the same record.
  if (!bar || bar->kind < 0 || bar->kind > 2 || selector < 0 || selector > 2) return nullptr;
  return scroll_bar_record(bar);
}

// bar_event nulls the container's control data when the bar is destroyed, so a mismatch with sb
// means the owner's handler destroyed the bar and the record must not be used again.
bool bar_deleted(const ScrollBar* sb, Instance* bar) {
  return !bar->container || (bar->container->flags & kContainerDeleted) || bar->container->control_data != sb;
}

// Sends the code to the owner from the part; false when the owner removed
// the bar meanwhile (its record is gone then).
bool send_code(ScrollBar* sb, Instance* part, int32_t code) {
  Instance* bar = sb->bar;
  // The message goes to the bar's current parent, not to sb->owner.
  Instance* owner = get_parent(bar);
  // The scroll code travels as p and the "SB_CTL" instance as n.
  send_message(part, owner, vertical(sb) ? MSG_VSCROLL : MSG_HSCROLL, code, reinterpret_cast<intptr_t>(bar));
  return !bar_deleted(sb, bar);
}

void cancel_repeat(ScrollBar* sb) {
  if (sb->repeat_timer) cancel_timer(sb->repeat_timer);
  sb->repeat_timer = nullptr;
}

// Pointer position in window pixels along the bar.
int32_t pointer_along(const ScrollBar* sb) {
  // Read from the stage's mouse position along the bar's axis; 0 without a stage.
  Stage* stage = current_stage();
  if (!stage) return 0;
  return vertical(sb) ? stage->mouse_y : stage->mouse_x;
}

void repeat_tick(void* data);

// Remembers the part and code so that repeat_tick can resend them; the timer's data is the record
// itself.
void start_repeat(ScrollBar* sb, Instance* part, int32_t code, int32_t delay) {
  sb->repeat_part = part;
  sb->repeat_code = code;
  sb->repeat_timer = add_timer(sb, delay, &repeat_tick);
}

void repeat_tick(void* data) {
  auto* sb = static_cast<ScrollBar*>(data);
  // Cleared before sending, so a null after the send means the handler started no timer of its own
  // and the tick may reschedule itself.
  sb->repeat_timer = nullptr;  // the wheel recycles a fired node
  const int32_t code = sb->repeat_code;
  // For example, with the bar at screen y 100 and thumb_start 40, a page-up repeat continues only
  // while the pointer is above y 140.
  if (code == SCROLL_PAGE_UP || code == SCROLL_PAGE_DOWN) {
    // Paging stops once the thumb has caught up with the pointer.
    const int32_t pointer = pointer_along(sb);
    const int32_t origin = vertical(sb) ? instance_screen_y(sb->bar) : instance_screen_x(sb->bar);
    // Returning without rescheduling ends the repeat; repeat_code is kept for a later drag-in.
    if (code == SCROLL_PAGE_UP && pointer >= origin + thumb_start(sb)) return;
    if (code == SCROLL_PAGE_DOWN && pointer <= origin + thumb_end(sb)) return;
  }
  // If the bar was destroyed, sb is freed and nothing more may touch it.
  if (!send_code(sb, sb->repeat_part, code)) return;
  // Repeats after the first one use a delay of 100.
  if (!sb->repeat_timer) start_repeat(sb, sb->repeat_part, code, 100);
}

// The arrow part's image: normal or pressed, the only child (id 1).
void show_arrow(ScrollBar* sb, Instance* part, bool down_arrow, bool pressed) {
  // Each image has its pressed form at the next id, e.g. kScrollUpImage + 1 is the pressed up
  // arrow.
  int32_t image = vertical(sb) ? (down_arrow ? kScrollDownImage : kScrollUpImage)
                               : (down_arrow ? kScrollRightImage : kScrollLeftImage);
  if (pressed) ++image;
  create_instance(image, part, 0, 0, kCreateVisible, 1);
  mark_dirty(part);
}

// The frame covers the full length of the bar and is one pixel thicker than the skin's thickness,
// in colour 4.
void draw_scroll_frame(ScrollBar* sb, Instance* frame) {
  clear_drawing(frame);
  const int32_t t = thickness(sb);
  if (vertical(sb))
    draw_rect(frame, 0, 0, t + 1, sb->height, skin_colour(4));
  else
    draw_rect(frame, 0, 0, sb->width, t + 1, skin_colour(4));
}

// The thumb is drawn again only when its size changes or it has no room; a move alone goes through
// move_instance in update_scroll_thumb.
void draw_scroll_thumb(ScrollBar* sb) {
  Instance* thumb = sb->thumb;
  if (!thumb) return;
  const bool none = sb->thumb_x0 < 0;  // no room for a thumb
  // Inclusive bounds, e.g. x 0..15 and y 17..40 give w 16 and h 24.
  const int32_t w = none ? 0 : sb->thumb_x1 - sb->thumb_x0 + 1, h = none ? 0 : sb->thumb_y1 - sb->thumb_y0 + 1;
  // With no thumb, the size is recorded as 0 x 0 and the drawing is cleared on each call.
  if (w == sb->drawn_width && h == sb->drawn_height && !none) return;
  sb->drawn_width = w;
  sb->drawn_height = h;
  clear_drawing(thumb);
  if (none) return;
  // Four layered rectangles in skin colours 0 to 3, each later one starting further in; they form
  // the thumb's edges and face.
  draw_rect(thumb, 0, 0, w + 1, h + 1, skin_colour(0));
  draw_rect(thumb, 0, 0, w, h, skin_colour(1));
  draw_rect(thumb, 1, 1, w - 2, h - 2, skin_colour(2));
  draw_rect(thumb, 2, 2, w - 3, h - 3, skin_colour(3));
}

int32_t arrow_event(int32_t event, Instance* part, intptr_t, intptr_t) {
  // Set by scroll_bar_create from the parent bar; null when the bar had no record.
  auto* sb = static_cast<ScrollBar*>(part->container->control_data);
  if (!sb) return 0;
  const bool down_arrow = part_of(part) == kPartDown;
  switch (event) {
    case kEventTargetPress:
    case kEventDragIn: {
      // A drag back onto the arrow while a repeat is still running must not send a second code.
      if (event == kEventDragIn && sb->repeat_timer) break;
      show_arrow(sb, part, down_arrow, true);
      const int32_t code = down_arrow ? SCROLL_LINE_DOWN : SCROLL_LINE_UP;
      if (!send_code(sb, part, code)) break;
      // The first repeat waits 500; repeat_tick then keeps going at 100.
      if (!sb->repeat_timer) start_repeat(sb, part, code, 500);
      break;
    }
    // Leaving the arrow, releasing on it or releasing elsewhere all restore the normal image and
    // end the repeat.
    case kEventDragOut:
    case kEventClick:
    case kEventReleaseOutside:  // a release off the arrow must stop the repeat too
      show_arrow(sb, part, down_arrow, false);
      cancel_repeat(sb);
      sb->repeat_code = kScrollNoRepeat;
      break;
    default: break;
  }
  return 0;
}

int32_t frame_event(int32_t event, Instance* part, intptr_t x, intptr_t y) {
  auto* sb = static_cast<ScrollBar*>(part->container->control_data);
  if (!sb) return 0;
  // The frame sits at (0, 0) in the bar, so this coordinate is compared directly with the thumb's
  // in-bar bounds.
  const int32_t along = static_cast<int32_t>(vertical(sb) ? y : x);
  switch (event) {
    case kEventTargetPress: {
      // For example, with thumb_start 40, a press at 25 pages up and a press at 60 pages down.
      const int32_t code = along < thumb_start(sb) ? SCROLL_PAGE_UP : SCROLL_PAGE_DOWN;
      if (!send_code(sb, part, code)) break;
      if (!sb->repeat_timer) start_repeat(sb, part, code, 500);
      break;
    }
    case kEventDragIn: {
      // A drag-in resumes paging only in the direction that was pressed, and only when the pointer
      // lies on that side of the thumb.
      if (sb->repeat_timer) break;
      if (along >= thumb_start(sb) && along <= thumb_end(sb)) break;
      const bool before = along < thumb_start(sb);
      const int32_t code = sb->repeat_code;
      if ((before && code == SCROLL_PAGE_UP) || (!before && code == SCROLL_PAGE_DOWN)) {
        if (!send_code(sb, part, code)) break;
        if (!sb->repeat_timer) start_repeat(sb, part, code, 500);
      }
      break;
    }
    // Drag-out only stops the timer and keeps repeat_code, so that a later drag-in can resume the
    // same direction.
    case kEventDragOut: cancel_repeat(sb); break;
    case kEventClick:
    case kEventReleaseOutside:
      cancel_repeat(sb);
      sb->repeat_code = kScrollNoRepeat;
      break;
    default: break;
  }
  return 0;
}

int32_t thumb_event(int32_t event, Instance* part, intptr_t, intptr_t) {
  auto* sb = static_cast<ScrollBar*>(part->container->control_data);
  if (!sb) return 0;
  switch (event) {
    case kEventTargetPress:
      // Remembers the pointer as the reference for the first drag step; while dragging is set,
      // set_scroll_info and set_scroll_pos leave the thumb where the pointer put it.
      sb->dragging = 1;
      sb->last_pointer = pointer_along(sb);
      break;
    case kEventDragIn:
    case kEventDragOut:
      // Each drag step moves the thumb; the owner is told only when the position differs from the
      // stored one.
      if (drag_scroll_thumb(sb, pointer_along(sb)) != sb->pos) send_code(sb, part, SCROLL_THUMB_TRACK);
      break;
    case kEventClick:
    case kEventReleaseOutside:
      sb->dragging = 0;
      // On release the thumb is laid out again from pos, snapping it to whatever position the
      // owner has written back.
      update_scroll_thumb(sb);
      break;
    default: break;
  }
  return 0;
}

// Runs only on destroy of a bar with a container: it stops the timer, detaches the record and
// returns it to the stage pool.
int32_t bar_event(int32_t event, Instance* bar, intptr_t, intptr_t) {
  if (event != kEventDestroy || !bar->container) return 0;
  auto* sb = static_cast<ScrollBar*>(bar->container->control_data);
  if (!sb) return 0;
  cancel_repeat(sb);
  bar->container->control_data = nullptr;
  pool_free(stage_pool(), sb);
  return 0;
}

void mark_bar(ScrollBar* sb, int32_t redraw) {
  if (redraw && sb->bar) mark_dirty(sb->bar);
}

}  // namespace

void load_scroll_bar_skin(const SkinProperty* block) {
  // A null block, or no controls part, leaves the skin unchanged.
  if (ControlsPart* part = controls_part(); part && block) part->scroll_bar.skin = *block;
}

int32_t scroll_bar_width() { return skin().other[0]; }

ScrollBar* scroll_bar_record(Instance* bar) {
  if (part_of(bar) != kPartBar || !bar->container) return nullptr;
  return static_cast<ScrollBar*>(bar->container->control_data);
}

// The bar itself only gets its destroy handler. Each part takes its record from its parent bar,
// which attach_scroll_bars fills in before it creates any part.
int32_t scroll_bar_create(int32_t, Instance* instance, intptr_t, intptr_t) {
  const Part part = part_of(instance);
  if (!instance->container) return 0;
  if (part == kPartBar) {
    set_event_handler(instance, kEventDestroy, &bar_event);
    return 0;
  }
  Instance* bar = get_parent(instance);
  auto* sb = bar && bar->container ? static_cast<ScrollBar*>(bar->container->control_data) : nullptr;
  instance->container->control_data = sb;
  if (!sb) return 0;
  // The up and down arrows share arrow_event, which tells them apart through part_of.
  EventHandler handler = part == kPartFrame ? &frame_event : part == kPartThumb ? &thumb_event : &arrow_event;
  for (int32_t event : {kEventDragOut, kEventDragIn, kEventTargetPress, kEventClick, kEventReleaseOutside})
    set_event_handler(instance, event, handler);
  if (part == kPartFrame) draw_scroll_frame(sb, instance);
  if (part == kPartUp || part == kPartDown) show_arrow(sb, instance, part == kPartDown, false);
  return 0;
}

Instance* attach_scroll_bars(Instance* owner, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style,
                             int32_t id) {
  if (!owner || owner->kind != kClassComponent || !owner->container) return nullptr;
  int32_t ids[5];
  // All five classes must already be registered, or no bar is made.
  for (int i = 0; i < 5; ++i)
    if ((ids[i] = find_control_class(kPartNames[i])) == 0) return nullptr;
  const int32_t a = arrow_length();
  if (style & SCROLL_STYLE_VERTICAL) {
    // For example, with an arrow length of 16 a vertical bar asked for 20 high becomes 32.
    if (height < 2 * a) height = 2 * a;
  } else if (width < 2 * a) {
    width = 2 * a;
  }
  // Zeroed, so dragging, track_pos and the drawn size start at 0.
  auto* sb = static_cast<ScrollBar*>(pool_calloc(stage_pool(), sizeof(ScrollBar)));
  if (!sb) return nullptr;
  sb->width = width;
  sb->height = height;
  sb->owner = owner;
  sb->x = x;
  sb->y = y;
  sb->style = style;
  sb->repeat_code = kScrollNoRepeat;
  Instance* bar = create_instance(ids[0], owner, x, y, kCreateVisible, id);
  if (!bar || !bar->container) {
    pool_free(stage_pool(), sb);
    return nullptr;
  }
  sb->bar = bar;
  // Must happen before the parts are created, because their create hook reads it from here.
  bar->container->control_data = sb;
  layout_scroll_thumb(sb);
  create_instance(ids[1], bar, 0, 0, kCreateVisible, kScrollFrameId);
  create_instance(ids[2], bar, 0, 0, kCreateVisible, kScrollUpId);
  // The down arrow sits at the far end of the bar, one arrow length from the end.
  if (style & SCROLL_STYLE_VERTICAL)
    create_instance(ids[3], bar, 0, height - a, kCreateVisible, kScrollDownId);
  else
    create_instance(ids[3], bar, width - a, 0, kCreateVisible, kScrollDownId);
  // The thumb is created just after the up arrow; set_scroll_info below lays it out, draws it and
  // moves it into place.
  sb->thumb = create_instance(ids[4], bar, 0, a, kCreateVisible, kScrollThumbId);
  // Sets range 0..1, page 1 and position 0.
  ScrollInfo info{28, SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | SCROLL_MASK_POS, 0, 1, 1, 0, 0};
  set_scroll_info(bar, SCROLL_BAR_OWN, &info, 1);
  return bar;
}

// Thumb size is page * track / range, kept between 6 and the track length. For example, with arrow
// length 16 and length 200 the track is 168; range 0..99 and page 10 give n = 16, and pos 45 gives
// start 16 + 45 * 168 / 100 = 91 and end 106. With page 0 the thumb fills the track.
void layout_scroll_thumb(ScrollBar* sb) {
  const int32_t a = arrow_length(), len = bar_length(sb), t = thickness(sb);
  const int32_t track = len - 2 * a;
  const int64_t range = int64_t{sb->max} - sb->min + 1;
  // No room, or a range nothing can be divided by: no thumb.
  if (len <= 2 * a || (sb->page != 0 && range <= 0)) {
    sb->thumb_x0 = sb->thumb_y0 = sb->thumb_x1 = sb->thumb_y1 = -1;
    return;
  }
  int32_t start = a, end = len - a - 1;
  if (sb->page != 0) {
    int32_t n = static_cast<int32_t>(int64_t{sb->page} * track / range);
    if (n > track) n = track;
    if (n < 6) n = 6;
    // The last position pins the thumb to the end of the track, so rounding cannot leave a gap
    // (start 168 in the example above).
    if (int64_t{sb->pos} == int64_t{sb->max} - sb->page + 1) {
      start = len - a - n;
    } else {
      start = static_cast<int32_t>(a + int64_t{sb->pos} * track / range);
      // Keeps the thumb from running over the down arrow.
      if (start > len - a - n) start = len - a - n;
    }
    end = start + n - 1;
  }
  // Across the bar the thumb spans the full thickness, from 0 to t - 1.
  if (vertical(sb)) {
    sb->thumb_x0 = 0;
    sb->thumb_x1 = t - 1;
    sb->thumb_y0 = start;
    sb->thumb_y1 = end;
  } else {
    sb->thumb_y0 = 0;
    sb->thumb_y1 = t - 1;
    sb->thumb_x0 = start;
    sb->thumb_x1 = end;
  }
}

void update_scroll_thumb(ScrollBar* sb) {
  layout_scroll_thumb(sb);
  draw_scroll_thumb(sb);
  // With no thumb, the instance is moved to (-1, -1).
  if (sb->thumb) move_instance(sb->thumb, sb->thumb_x0, sb->thumb_y0);
}

// The new start is the thumb's current position plus the pointer's motion since the last step. In
// the example of layout_scroll_thumb, a thumb at 91 dragged 10 further gives s 101 and position
// (101 - 16) * 100 / 168 = 50. Past the end it stops at start 168 with position max - page + 1 =
// 90, and before the track it stops at 16 with position 0.
int32_t drag_scroll_thumb(ScrollBar* sb, int32_t pointer) {
  const int32_t a = arrow_length(), len = bar_length(sb);
  const int32_t track = len - 2 * a;
  const int64_t range = int64_t{sb->max} - sb->min + 1;
  // With no track or an empty range, the minimum is answered and nothing moves.
  if (track <= 0 || range <= 0) return sb->min;
  int32_t tx = 0, ty = 0;
  get_position(sb->thumb, &tx, &ty);
  const int32_t current = vertical(sb) ? ty : tx;
  const int32_t s = current + (pointer - sb->last_pointer);
  // Same size formula as the layout, with the 6-pixel minimum but without the cap at the track
  // length.
  int32_t n = static_cast<int32_t>(int64_t{sb->page} * track / range);
  if (n < 6) n = 6;
  int32_t start = s, position = 0;
  if (s < a) {
    start = a;
    position = 0;
  } else if (s > len - a - n) {
    start = len - a - n;
    position = sb->max - sb->page + 1;
  } else {
    position = static_cast<int32_t>(int64_t{s - a} * range / track);
  }
  if (sb->thumb) {
    if (vertical(sb))
      move_instance(sb->thumb, tx, start);
    else
      move_instance(sb->thumb, start, ty);
  }
  // The next step measures its motion from here.
  sb->last_pointer = pointer;
  // track_pos takes only in-range positions that differ from pos; the computed position is
  // answered either way.
  if (position >= sb->min && position <= sb->max && position != sb->pos) sb->track_pos = position;
  return position;
}

int32_t set_scroll_info(Instance* bar, int32_t selector, ScrollInfo* info, int32_t redraw) {
  ScrollBar* sb = checked_bar(bar, selector);
  if (!sb || !info) return 0;
  // A mask of exactly this flag returns at once, without laying the thumb out or marking the bar.
  if (info->mask == SCROLL_MASK_DISABLE_NO_SCROLL) {
    sb->disable_no_scroll = 1;
    return sb->pos;
  }
  if (info->mask & SCROLL_MASK_DISABLE_NO_SCROLL) sb->disable_no_scroll = 1;
  if (info->mask & SCROLL_MASK_RANGE) {
    // The raised maximum is written back into the caller's record.
    if (info->max < 1) info->max = 1;
    sb->min = info->min;
    sb->max = info->max;
  }
  if (info->mask & SCROLL_MASK_PAGE) {
    sb->page = info->page;
    // For example, page 20 with max 10 raises max to 20.
    if (sb->max < sb->page) sb->max = sb->page;
  }
  if (info->mask & SCROLL_MASK_POS) {
    // Computed in 64 bits. For example, with max 99 and page 10 the upper bound is 90, so 95
    // becomes 90; with min 0, -5 becomes 0.
    const int64_t upper = int64_t{sb->max} - sb->page + 1;
    int64_t pos = info->pos;
    if (pos < sb->min)
      pos = sb->min;
    else if (pos > upper)
      pos = upper;
    sb->pos = static_cast<int32_t>(pos);
  }
  // While the thumb is being dragged it stays with the pointer.
  if (!sb->dragging) update_scroll_thumb(sb);
  mark_bar(sb, redraw);
  return sb->pos;
}

int32_t get_scroll_info(Instance* bar, int32_t selector, ScrollInfo* info) {
  ScrollBar* sb = checked_bar(bar, selector);
  if (!sb || !info) return 0;
  // Only the fields selected by the caller's mask are filled; the others are left as they were.
  const int32_t mask = info->mask;
  if (mask & SCROLL_MASK_RANGE) {
    info->min = sb->min;
    info->max = sb->max;
  }
  if (mask & SCROLL_MASK_PAGE) info->page = sb->page;
  if (mask & SCROLL_MASK_POS) info->pos = sb->pos;
  if (mask & SCROLL_MASK_TRACK_POS) info->track_pos = sb->track_pos;
  return (mask & (SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | SCROLL_MASK_POS | SCROLL_MASK_TRACK_POS)) ? 1 : 0;
}

int32_t set_scroll_pos(Instance* bar, int32_t selector, int32_t pos, int32_t redraw) {
  ScrollBar* sb = checked_bar(bar, selector);
  if (!sb) return 0;
  const int32_t old = sb->pos;
  const int64_t upper = int64_t{sb->max} - sb->page + 1;
  // Only the upper bound is applied; a position below min is stored as given.
  sb->pos = pos > upper ? static_cast<int32_t>(upper) : pos;
  if (!sb->dragging) update_scroll_thumb(sb);
  mark_bar(sb, redraw);
  return old;
}

int32_t get_scroll_pos(Instance* bar, int32_t selector) {
  ScrollBar* sb = checked_bar(bar, selector);
  return sb ? sb->pos : 0;
}

// Stores the range as given, without raising max to 1 or to the page, and lays the thumb out even
// during a drag.
int32_t set_scroll_range(Instance* bar, int32_t selector, int32_t min, int32_t max, int32_t redraw) {
  ScrollBar* sb = checked_bar(bar, selector);
  if (!sb) return 0;
  sb->min = min;
  sb->max = max;
  update_scroll_thumb(sb);
  mark_bar(sb, redraw);
  return 1;
}

int32_t get_scroll_range(Instance* bar, int32_t selector, int32_t* min, int32_t* max) {
  ScrollBar* sb = checked_bar(bar, selector);
  if (!sb) return 0;
  // Null out-pointers are skipped.
  if (min) *min = sb->min;
  if (max) *max = sb->max;
  return 1;
}

}  // namespace kv::ui
