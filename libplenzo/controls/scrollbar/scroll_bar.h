// Scroll bars: a bar of five instances ("SB_CTL" and its frame, two arrows
// and thumb) that other controls attach to themselves. The bar only shows a
// range, a page and a position its owner sets, and tells the owner by
// MSG_VSCROLL / MSG_HSCROLL (p = scroll code, n = the "SB_CTL" instance)
// when an arrow or the frame is pressed (with auto-repeat on the timer
// wheel) or the thumb is dragged. It never changes its position itself: the
// owner reads it, moves its content and writes the position back.
#pragma once
#include <cstdint>

#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/core/timer/timer.h"

namespace kv::ui {

// ScrollInfo masks.
constexpr int32_t SCROLL_MASK_RANGE = 0x1;
constexpr int32_t SCROLL_MASK_PAGE = 0x2;
constexpr int32_t SCROLL_MASK_POS = 0x4;
constexpr int32_t SCROLL_MASK_DISABLE_NO_SCROLL = 0x8;
constexpr int32_t SCROLL_MASK_TRACK_POS = 0x10;

// Style bit of attach_scroll_bars.
constexpr int32_t SCROLL_STYLE_VERTICAL = 1;

// Bar selectors: every one addresses the bar's one record.
constexpr int32_t SCROLL_BAR_HORIZONTAL = 0, SCROLL_BAR_VERTICAL = 1, SCROLL_BAR_OWN = 2;

// Scroll codes (p of MSG_VSCROLL / MSG_HSCROLL).
constexpr int32_t SCROLL_LINE_UP = 0;
constexpr int32_t SCROLL_LINE_DOWN = 1;
constexpr int32_t SCROLL_PAGE_UP = 2;
constexpr int32_t SCROLL_PAGE_DOWN = 3;
constexpr int32_t SCROLL_THUMB_TRACK = 5;
constexpr int32_t kScrollNoRepeat = 255;

// Arrow images (scrollbar.def), normal and pressed.
constexpr int32_t kScrollUpImage = 0x6000, kScrollDownImage = 0x6002, kScrollLeftImage = 0x6004,
                  kScrollRightImage = 0x6006;

// Depth ids of the parts inside the bar.
constexpr int32_t kScrollFrameId = 1, kScrollUpId = 2, kScrollDownId = 3, kScrollThumbId = 4;

// The caller's record: seven 32-bit fields.
struct ScrollInfo {
  int32_t size;  // callers store 28; ignored
  int32_t mask;
  int32_t min, max;
  int32_t page;
  int32_t pos;
  int32_t track_pos;
};
static_assert(sizeof(ScrollInfo) == 28);

// One per bar (stage pool, zeroed), the control data of all five instances.
struct ScrollBar {
  int32_t height, width;  // px
  int32_t y, x;           // where the bar was created
  int32_t min, max;
  int32_t pos;
  int32_t track_pos;
  int32_t page;  // 0: the thumb fills the track
  int32_t disable_no_scroll;
  int32_t style;
  TimerNode* repeat_timer;
  Instance* owner;
  Instance* bar;
  Instance* repeat_part;
  int32_t repeat_code;  // kScrollNoRepeat when idle
  int32_t dragging;
  int32_t last_pointer;  // window px along the bar
  int32_t thumb_x0, thumb_y0, thumb_x1, thumb_y1;  // inside the bar, inclusive; -1 without a thumb
  Instance* thumb;
  // The thumb rectangle its drawing was made for (0 x 0: not drawn): a new
  // range or position that keeps the size only moves the thumb.
  int32_t drawn_width, drawn_height;
};

// A visible bar in `owner` at (x, y) with the depth id; a vertical bar is
// at least two arrows long, as is a horizontal one. Range 0..1, page 1,
// position 0. Null for a null or non-component owner or a missing class.
Instance* attach_scroll_bars(Instance* owner, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style,
                             int32_t id);

// Every call takes the "SB_CTL" instance and a selector (0, 1, 2); anything
// else is refused with 0.
// Range (a max below 1 is raised to 1 in *info too), page (max rises to
// it), position (clamped to min .. max - page + 1), in that order; a mask
// of exactly SCROLL_MASK_DISABLE_NO_SCROLL only sets that flag. The thumb
// follows unless it is being dragged. Answers the position.
int32_t set_scroll_info(Instance* bar, int32_t selector, ScrollInfo* info, int32_t redraw);
// 1 when the mask asked for range, page, pos or track_pos.
int32_t get_scroll_info(Instance* bar, int32_t selector, ScrollInfo* info);
// Clamped to at most max - page + 1; answers the previous position.
int32_t set_scroll_pos(Instance* bar, int32_t selector, int32_t pos, int32_t redraw);
int32_t get_scroll_pos(Instance* bar, int32_t selector);
// Stores the range as given and moves the thumb at once, also while it is
// dragged. 1.
int32_t set_scroll_range(Instance* bar, int32_t selector, int32_t min, int32_t max, int32_t redraw);
int32_t get_scroll_range(Instance* bar, int32_t selector, int32_t* min, int32_t* max);
// The thickness of a vertical bar (skin).
int32_t scroll_bar_width();
// The bar's record (null for anything but an "SB_CTL" instance).
ScrollBar* scroll_bar_record(Instance* bar);

// scrollbar.def's PROPERTY block: colours 0-3 the thumb's layers, 4 the
// frame; other values 0 and 1 the thicknesses, 2 the arrow length.
void load_scroll_bar_skin(const SkinProperty* block);
// The create hook of the five classes.
int32_t scroll_bar_create(int32_t event, Instance* instance, intptr_t x, intptr_t y);

// Thumb layout and drawing (the record's thumb rectangle).
void layout_scroll_thumb(ScrollBar* sb);
void update_scroll_thumb(ScrollBar* sb);
// One drag step to the pointer's window coordinate along the bar; answers
// the position the thumb now stands for.
int32_t drag_scroll_thumb(ScrollBar* sb, int32_t pointer);

}  // namespace kv::ui
