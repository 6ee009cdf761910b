// Scroll bars on the headless host: thumb layout, the info calls, and the
// arrows, frame and thumb driven by the pointer on the virtual clock.
#include <vector>

#include "controls_fixture.h"
#include "stage_cleanup.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/host/host.h"

namespace kv::ui::test {
namespace {

struct ScrollMessage {
  int32_t message;
  int32_t code;
  uint64_t at;  // virtual ms
  bool operator==(const ScrollMessage&) const = default;
};

class ScrollBarTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    g_test = this;
    owner = create(u"normalSprite", nullptr, kOwnerX, kOwnerY, 50);
    ASSERT_NE(owner, nullptr);
    set_message_proc(owner, &owner_proc);
  }
  void TearDown() override {
    remove_root_children();
    g_test = nullptr;
    ControlsTest::TearDown();
  }

  // What an owner does with a code: the new position written back.
  static intptr_t owner_proc(int32_t message, Instance*, Instance*, intptr_t p, intptr_t n) {
    if (message != MSG_VSCROLL && message != MSG_HSCROLL) return 0;
    g_test->messages.push_back({message, int32_t(p), g_test->now()});
    if (!g_test->follow) return 0;
    auto* bar = reinterpret_cast<Instance*>(n);
    ScrollInfo info{28, 0x17, 0, 0, 0, 0, 0};
    get_scroll_info(bar, SCROLL_BAR_OWN, &info);
    switch (p) {
      case SCROLL_LINE_UP: info.pos -= 1; break;
      case SCROLL_LINE_DOWN: info.pos += 1; break;
      case SCROLL_PAGE_UP: info.pos -= info.page; break;
      case SCROLL_PAGE_DOWN: info.pos += info.page; break;
      case SCROLL_THUMB_TRACK: info.pos = info.track_pos; break;
    }
    info.mask = SCROLL_MASK_POS;
    set_scroll_info(bar, SCROLL_BAR_OWN, &info, 1);
    return 0;
  }

  // A vertical bar of the given length at (0, 0) in the owner, range 0..99, page 10.
  Instance* vertical_bar(int32_t length = 216) {
    Instance* bar = attach_scroll_bars(owner, 0, 0, 16, length, SCROLL_STYLE_VERTICAL, 7);
    ScrollInfo info{28, SCROLL_MASK_RANGE | SCROLL_MASK_PAGE, 0, 99, 10, 0, 0};
    set_scroll_info(bar, SCROLL_BAR_OWN, &info, 1);
    frame();
    return bar;
  }

  std::vector<int32_t> codes() const {
    std::vector<int32_t> out;
    for (const ScrollMessage& m : messages) out.push_back(m.code);
    return out;
  }

  static constexpr int32_t kOwnerX = 300, kOwnerY = 100;
  static inline ScrollBarTest* g_test = nullptr;
  Instance* owner = nullptr;
  std::vector<ScrollMessage> messages;
  bool follow = true;
};

int32_t arrow_image(Instance* part) {
  Instance* image = find_child(part, 1);
  return image && image->class_record ? image->class_record->id & 0xFFFF : 0;
}

TEST_F(ScrollBarTest, BarsAreAtLeastTwoArrowsLongAndStartWithRangeZeroToOne) {
  ASSERT_EQ(scroll_bar_width(), 16);
  Instance* v = attach_scroll_bars(owner, 0, 0, 16, 10, SCROLL_STYLE_VERTICAL, 1);
  Instance* h = attach_scroll_bars(owner, 0, 40, 5, 16, 0, 2);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(scroll_bar_record(v)->height, 32);
  EXPECT_EQ(scroll_bar_record(h)->width, 32);
  int32_t x = 0, y = 0;
  get_position(find_child(v, kScrollDownId), &x, &y);
  EXPECT_EQ(y, 16);
  get_position(find_child(h, kScrollDownId), &x, &y);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(arrow_image(find_child(v, kScrollUpId)), kScrollUpImage);
  EXPECT_EQ(arrow_image(find_child(h, kScrollDownId)), kScrollRightImage);

  ScrollInfo info{28, 0x17, 9, 9, 9, 9, 9};
  EXPECT_EQ(get_scroll_info(v, SCROLL_BAR_OWN, &info), 1);
  EXPECT_EQ(info.min, 0);
  EXPECT_EQ(info.max, 1);
  EXPECT_EQ(info.page, 1);
  EXPECT_EQ(info.pos, 0);
  // A 2A bar has no track: no thumb, and a drag step reports the minimum.
  const ScrollBar* sb = scroll_bar_record(v);
  EXPECT_EQ(sb->thumb_x0, -1);
  EXPECT_EQ(sb->thumb_y1, -1);
  EXPECT_EQ(drag_scroll_thumb(scroll_bar_record(v), 500), 0);

  EXPECT_EQ(attach_scroll_bars(nullptr, 0, 0, 16, 100, 1, 3), nullptr);
}

TEST_F(ScrollBarTest, ThumbLayout) {
  Instance* bar = vertical_bar();
  ScrollBar* sb = scroll_bar_record(bar);
  struct Case {
    int32_t page, pos, y0, y1;
  };
  // Track 184, range 100: the thumb is page x 184 / 100 long, at least 6.
  const Case cases[] = {
      {10, 90, 182, 199},  // flush with the down arrow
      {10, 45, 98, 115},   // 16 + 45 x 184 / 100
      {10, 0, 16, 33},
      {0, 0, 16, 199},  // page 0: the whole track whatever pos is
      {0, 77, 16, 199},
      {1, 0, 16, 21},  // a tiny page gives 6 px
      {1, 99, 194, 199},
  };
  for (const Case& c : cases) {
    ScrollInfo info{28, SCROLL_MASK_PAGE | SCROLL_MASK_POS, 0, 0, c.page, c.pos, 0};
    set_scroll_info(bar, SCROLL_BAR_OWN, &info, 1);
    SCOPED_TRACE(testing::Message() << "page " << c.page << " pos " << c.pos);
    EXPECT_EQ(sb->thumb_y0, c.y0);
    EXPECT_EQ(sb->thumb_y1, c.y1);
    EXPECT_EQ(sb->thumb_x0, 0);
    EXPECT_EQ(sb->thumb_x1, 15);
    int32_t x = 0, y = 0;
    get_position(sb->thumb, &x, &y);
    EXPECT_EQ(y, c.y0);
  }
  // The thumb's face colour is on screen at its middle, the frame beside it.
  frame();
  const Rgba face{skin_block(kSkinScrollBar).colors[3][0], skin_block(kSkinScrollBar).colors[3][1],
                  skin_block(kSkinScrollBar).colors[3][2], 255};
  EXPECT_EQ(pixel(kOwnerX + 8, kOwnerY + 197), rgb(face));
  EXPECT_NE(pixel(kOwnerX + 8, kOwnerY + 150), rgb(face));

  // A range that cannot be divided by: no thumb, no crash.
  EXPECT_EQ(set_scroll_range(bar, SCROLL_BAR_VERTICAL, 5, 3, 1), 1);
  EXPECT_EQ(sb->thumb_y0, -1);
  EXPECT_EQ(drag_scroll_thumb(sb, 300), 5);
  frame();
}

// A bar taken through a run of ranges, pages and positions (the thumb keeps
// its size, changes it, loses it and gets it back) shows the same pixels as
// a bar given only the last of them.
TEST_F(ScrollBarTest, TheThumbAfterManyChangesLooksLikeAFreshOne) {
  struct Step {
    int32_t max, page, pos;
  };
  const Step steps[] = {
      {99, 10, 0},   {99, 10, 45},   {199, 20, 45},  {99, 10, 90},  {99, 30, 30},
      {99, 30, 70},  {9999, 1, 5000}, {9999, 1, 0},   {99, 10, 45},  {99, 0, 0},
  };
  Instance* moved = vertical_bar();
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "max " << step.max << " page " << step.page << " pos " << step.pos);
    ScrollInfo info{28, SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | SCROLL_MASK_POS, 0, step.max, step.page, step.pos, 0};
    set_scroll_info(moved, SCROLL_BAR_OWN, &info, 1);
    Instance* fresh = attach_scroll_bars(owner, 100, 0, 16, 216, SCROLL_STYLE_VERTICAL, 8);
    ASSERT_NE(fresh, nullptr);
    info.mask = SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | SCROLL_MASK_POS;
    set_scroll_info(fresh, SCROLL_BAR_OWN, &info, 1);
    frame();
    int32_t differing = 0;
    for (int32_t y = 0; y < 216; ++y)
      for (int32_t x = 0; x < 16; ++x)
        differing += pixel(kOwnerX + x, kOwnerY + y) != pixel(kOwnerX + 100 + x, kOwnerY + y);
    EXPECT_EQ(differing, 0);
    remove_instance(&fresh);
  }
  // A range nothing divides by takes the thumb's drawing away; the size it
  // had before draws it again.
  ScrollBar* sb = scroll_bar_record(moved);
  auto drawn = [&] { return sb->thumb->container->paths && sb->thumb->container->paths->first(); };
  ScrollInfo info{28, SCROLL_MASK_RANGE | SCROLL_MASK_PAGE | SCROLL_MASK_POS, 0, 99, 10, 45, 0};
  set_scroll_info(moved, SCROLL_BAR_OWN, &info, 1);
  EXPECT_TRUE(drawn());
  EXPECT_EQ(set_scroll_range(moved, SCROLL_BAR_VERTICAL, 5, 3, 1), 1);
  EXPECT_EQ(sb->thumb_y0, -1);
  EXPECT_FALSE(drawn());
  set_scroll_info(moved, SCROLL_BAR_OWN, &info, 1);
  EXPECT_TRUE(drawn());
}

TEST_F(ScrollBarTest, InfoPosAndRangeCalls) {
  Instance* bar = vertical_bar();
  EXPECT_EQ(set_scroll_pos(bar, SCROLL_BAR_VERTICAL, 40, 1), 0);
  EXPECT_EQ(set_scroll_pos(bar, SCROLL_BAR_HORIZONTAL, 999, 1), 40);  // old position
  EXPECT_EQ(get_scroll_pos(bar, SCROLL_BAR_OWN), 90);

  // set_scroll_info clamps into min .. max - page + 1; a max below 1 rises
  // to 1 in the caller's record too; max rises to the page.
  ScrollInfo info{28, SCROLL_MASK_POS, 0, 0, 0, -5, 0};
  EXPECT_EQ(set_scroll_info(bar, SCROLL_BAR_OWN, &info, 1), 0);
  info = {28, SCROLL_MASK_RANGE, 0, -3, 0, 0, 0};
  set_scroll_info(bar, SCROLL_BAR_OWN, &info, 1);
  EXPECT_EQ(info.max, 1);
  info = {28, SCROLL_MASK_PAGE, 0, 0, 20, 0, 0};
  set_scroll_info(bar, SCROLL_BAR_OWN, &info, 1);
  int32_t min = -1, max = -1;
  EXPECT_EQ(get_scroll_range(bar, SCROLL_BAR_OWN, &min, &max), 1);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 20);
  // The disable flag alone.
  info = {28, SCROLL_MASK_DISABLE_NO_SCROLL, 0, 77, 77, 77, 0};
  set_scroll_info(bar, SCROLL_BAR_OWN, &info, 1);
  EXPECT_EQ(scroll_bar_record(bar)->disable_no_scroll, 1);
  EXPECT_EQ(scroll_bar_record(bar)->max, 20);
  // set_scroll_range stores what it gets.
  set_scroll_range(bar, SCROLL_BAR_OWN, 0, -4, 0);
  get_scroll_range(bar, SCROLL_BAR_OWN, &min, &max);
  EXPECT_EQ(max, -4);

  // A read with no readable bit answers 0; bad selectors and instances are refused.
  info = {28, SCROLL_MASK_DISABLE_NO_SCROLL, 0, 0, 0, 0, 0};
  EXPECT_EQ(get_scroll_info(bar, SCROLL_BAR_OWN, &info), 0);
  info.mask = 0x17;
  EXPECT_EQ(get_scroll_info(bar, 3, &info), 0);
  EXPECT_EQ(get_scroll_info(owner, SCROLL_BAR_OWN, &info), 0);
  EXPECT_EQ(set_scroll_pos(nullptr, SCROLL_BAR_OWN, 3, 1), 0);
  EXPECT_EQ(set_scroll_range(find_child(bar, kScrollThumbId), SCROLL_BAR_OWN, 0, 9, 1), 0);
}

TEST_F(ScrollBarTest, HoldingTheDownArrowRepeatsAfter500ThenEvery100Ms) {
  Instance* bar = vertical_bar();
  Instance* down = find_child(bar, kScrollDownId);
  const int32_t ax = kOwnerX + 8, ay = kOwnerY + 216 - 8;
  press(ax, ay);
  EXPECT_EQ(arrow_image(down), kScrollDownImage + 1);
  advance(750);
  ASSERT_EQ(messages.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(messages[i].message, MSG_VSCROLL);
    EXPECT_EQ(messages[i].code, SCROLL_LINE_DOWN);
  }
  EXPECT_EQ(messages[0].at, 0u);
  EXPECT_EQ(messages[1].at, 500u);
  EXPECT_EQ(messages[2].at, 600u);
  EXPECT_EQ(messages[3].at, 700u);
  EXPECT_EQ(get_scroll_pos(bar, SCROLL_BAR_OWN), 4);

  // Off the arrow: the repeat stops and the normal image comes back.
  move(ax, kOwnerY + 100);
  EXPECT_EQ(arrow_image(down), kScrollDownImage);
  advance(1000);
  EXPECT_EQ(messages.size(), 4u);
  // Back on it: code 1 at once, the repeat again after 500 ms.
  const uint64_t back = now();
  move(ax, ay);
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[4].at, back);
  EXPECT_EQ(arrow_image(down), kScrollDownImage + 1);
  release(ax, ay);
  EXPECT_EQ(arrow_image(down), kScrollDownImage);
  advance(1000);
  EXPECT_EQ(messages.size(), 5u);

  // A release off the arrow without a move in between stops it too.
  press(ax, ay);
  release(ax, kOwnerY + 100);
  advance(1000);
  EXPECT_EQ(messages.size(), 6u);
}

TEST_F(ScrollBarTest, HoldingTheFramePagesUntilTheThumbReachesThePointer) {
  Instance* bar = vertical_bar();
  const ScrollBar* sb = scroll_bar_record(bar);
  // Pages of 10 move the thumb 18 px; pointer at bar y 120.
  const int32_t px = kOwnerX + 8, py = kOwnerY + 120;
  press(px, py);
  EXPECT_EQ(codes(), std::vector<int32_t>({SCROLL_PAGE_DOWN}));
  advance(2000);
  // pos 10 (thumb 34..51), 20 (52..69), ... 50 (108..125): the bottom edge
  // passed the pointer at pos 50; the tick after that sends nothing.
  EXPECT_EQ(sb->pos, 50);
  EXPECT_EQ(codes().size(), 5u);
  EXPECT_LE(sb->thumb_y0 + kOwnerY, py + 18);
  // Dragging further down resumes paging at once.
  move(px, kOwnerY + 180);
  EXPECT_EQ(codes().size(), 6u);
  advance(2000);
  EXPECT_EQ(sb->pos, 80);  // thumb 163..180
  release(px, kOwnerY + 180);
  const size_t sent = messages.size();
  advance(1000);
  EXPECT_EQ(messages.size(), sent);

  // Above the thumb: page up.
  press(px, kOwnerY + 20);
  EXPECT_EQ(messages.back().code, SCROLL_PAGE_UP);
  release(px, kOwnerY + 20);
}

TEST_F(ScrollBarTest, DraggingTheThumbPastEitherEndReportsTheEnds) {
  Instance* bar = vertical_bar();
  set_scroll_pos(bar, SCROLL_BAR_OWN, 45, 1);
  frame();
  const ScrollBar* sb = scroll_bar_record(bar);
  const int32_t px = kOwnerX + 8, py = kOwnerY + 105;  // on the thumb (98..115)
  press(px, py);
  move(px, py - 46);  // thumb start 52: (52 - 16) x 100 / 184 = 19
  EXPECT_EQ(messages.back().code, SCROLL_THUMB_TRACK);
  EXPECT_EQ(sb->pos, 19);
  move(px, py - 300);
  EXPECT_EQ(messages.back().code, SCROLL_THUMB_TRACK);
  EXPECT_EQ(sb->pos, 0);
  int32_t x = 0, y = 0;
  get_position(sb->thumb, &x, &y);
  EXPECT_EQ(y, 16);
  move(px, py + 400);
  EXPECT_EQ(sb->pos, 90);
  get_position(sb->thumb, &x, &y);
  EXPECT_EQ(y, 182);
  const size_t sent = messages.size();
  move(px, py + 500);  // already at the end: nothing new
  EXPECT_EQ(messages.size(), sent);
  release(px, py + 500);

  // An owner that ignores the code: the thumb settles back on release.
  follow = false;
  set_scroll_pos(bar, SCROLL_BAR_OWN, 45, 1);
  frame();
  press(px, py);
  move(px, py + 40);
  get_position(sb->thumb, &x, &y);
  EXPECT_EQ(y, 138);
  EXPECT_EQ(sb->pos, 45);
  release(px, py + 40);
  get_position(sb->thumb, &x, &y);
  EXPECT_EQ(y, 98);
}

// A thumb held while the pointer goes out of the window and leaves it keeps
// following: the moves still come, and the release ends the drag.
TEST_F(ScrollBarTest, AThumbHeldOutOfTheWindowKeepsFollowing) {
  Instance* bar = vertical_bar();
  set_scroll_pos(bar, SCROLL_BAR_OWN, 45, 1);
  frame();
  const ScrollBar* sb = scroll_bar_record(bar);
  const int32_t px = kOwnerX + 8, py = kOwnerY + 105;  // on the thumb
  press(px, py);
  move(-20, py - 46);
  EXPECT_EQ(sb->pos, 19);
  send(kv::host::kEventMouseLeave);
  EXPECT_EQ(sb->dragging, 1);
  move(px, py + 400);
  EXPECT_EQ(messages.back().code, SCROLL_THUMB_TRACK);
  EXPECT_EQ(sb->pos, 90);
  release(px, py + 400);
  EXPECT_EQ(sb->dragging, 0);
}

TEST_F(ScrollBarTest, RemovingTheBarWhileRepeatingStopsTheTimer) {
  Instance* bar = vertical_bar();
  press(kOwnerX + 8, kOwnerY + 216 - 8);
  Instance* ref = bar;
  EXPECT_EQ(remove_instance(&ref), 0);
  frame();
  advance(1000);
  EXPECT_EQ(messages.size(), 1u);
  release(kOwnerX + 8, kOwnerY + 216 - 8);
}

TEST_F(ScrollBarTest, HorizontalBarsSendHscroll) {
  Instance* bar = attach_scroll_bars(owner, 0, 300, 200, 16, 0, 9);
  ScrollInfo info{28, SCROLL_MASK_RANGE | SCROLL_MASK_PAGE, 0, 49, 5, 0, 0};
  set_scroll_info(bar, SCROLL_BAR_OWN, &info, 1);
  frame();
  const ScrollBar* sb = scroll_bar_record(bar);
  EXPECT_EQ(sb->thumb_x0, 16);
  EXPECT_EQ(sb->thumb_x1, 16 + 5 * 168 / 50 - 1);
  EXPECT_EQ(sb->thumb_y1, 15);
  click(kOwnerX + 200 - 8, kOwnerY + 308);
  click(kOwnerX + 150, kOwnerY + 308);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], (ScrollMessage{MSG_HSCROLL, SCROLL_LINE_DOWN, messages[0].at}));
  EXPECT_EQ(messages[1].code, SCROLL_PAGE_DOWN);
  EXPECT_EQ(sb->pos, 6);
}

}  // namespace
}  // namespace kv::ui::test
