// "TabPanel" on the installed skins: the Welcome state, tabs and their
// headers, the scroll arrows, presses on headers and close boxes with
// their notifications, removal rules (current tab, clamped indexes, pages
// kept or removed), the messages' bounds and the caption tip.
#include <string>

#include "controls_fixture.h"
#include "libplenzo/controls/tabpanel/tab_panel.h"
#include "libplenzo/controls/text/text_buffer.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"

namespace kv::ui::test {
namespace {

class TabPanelTest : public ControlsTest {
 protected:
  static constexpr int32_t kX = 20, kY = 40;
  void SetUp() override {
    ControlsTest::SetUp();
    panel = create(u"TabPanel", root(), kX, kY, 0x4001);
    ASSERT_NE(tab_panel_data(panel), nullptr);
  }
  TabPanelData* data() const { return tab_panel_data(panel); }
  Instance* strip() const { return data()->tab_strip; }
  intptr_t msg(int32_t message, intptr_t p = 0, intptr_t n = 0) {
    return send_message(panel, panel, message, p, n);
  }
  int32_t add(const char16_t* caption, int32_t after = -1) {
    return static_cast<int32_t>(msg(TAB_ADD, after, reinterpret_cast<intptr_t>(caption)));
  }
  // x of every header in the strip, in id order.
  std::vector<int32_t> header_xs() const {
    std::vector<int32_t> xs;
    for (int32_t id = 1; id < 100; ++id) {
      Instance* child = find_child(strip(), id);
      if (!child) break;
      const int32_t cls = child->class_record->id;
      if (cls != kTabHeader && cls != kTabHeaderCurrent) continue;
      int32_t x = 0;
      get_position(child, &x, nullptr);
      xs.push_back(x);
    }
    return xs;
  }
  std::vector<std::u16string> header_captions() const {
    std::vector<std::u16string> out;
    for (int32_t id = 1; id < 100; ++id) {
      Instance* child = find_child(strip(), id);
      if (!child) break;
      if (child->kind == kClassText) out.push_back(text_of(child));
    }
    return out;
  }
  Instance* panel = nullptr;
};

// A header grows to its caption, up to a limit past which the caption ends
// in an ellipsis; the headers follow each other, each with its close box at
// its right end and its label 10 px in.
TEST_F(TabPanelTest, AHeaderGrowsToItsCaptionUpToALimit) {
  msg(MSG_SET_SIZE, 800, 400);
  const std::u16string longest(63, u'W');
  const struct {
    std::u16string caption;
    bool whole;
  } cases[] = {
      {u"Code 128", true},
      {u"Illumination", true},
      {u"Date and Time Settings", true},
      {u"Serial Port Settings", true},
      {longest, false},
  };
  for (const auto& c : cases) add(c.caption.c_str());
  const std::vector<std::u16string> shown = header_captions();
  const std::vector<int32_t> xs = header_xs();
  ASSERT_EQ(shown.size(), std::size(cases));
  ASSERT_EQ(xs.size(), std::size(cases));
  int32_t x = 3;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(std::string(c.caption.begin(), c.caption.end()));
    const int32_t w = tab_header_width(c.caption.c_str());
    EXPECT_GE(w, kTabHeaderWidth);
    EXPECT_LE(w, kTabHeaderMaxWidth);
    EXPECT_EQ(xs[i], x);
    if (c.whole) {
      EXPECT_EQ(shown[i], c.caption);
    } else {
      EXPECT_EQ(w, kTabHeaderMaxWidth);
      ASSERT_GT(shown[i].size(), 1u);
      EXPECT_EQ(shown[i].back(), u'\u2026');
      EXPECT_EQ(c.caption.rfind(shown[i].substr(0, shown[i].size() - 1), 0), 0u);
    }
    EXPECT_EQ(std::u16string(tab_at(panel, static_cast<int32_t>(i))->caption).size(),
              std::min<size_t>(c.caption.size(), 63));  // the tab keeps its caption
    x += w;
  }
  EXPECT_EQ(tab_header_width(u"Code 128"), kTabHeaderWidth);  // short captions keep 92 px
  EXPECT_GT(tab_header_width(u"Date and Time Settings"), kTabHeaderWidth);
  // The close box and the label of the wide third header, and its picture
  // drawn over its whole width.
  const int32_t third = xs[2], w3 = tab_header_width(u"Date and Time Settings");
  bool box_found = false, label_found = false;
  for (int32_t id = 1; id < 100; ++id) {
    Instance* child = find_child(strip(), id);
    if (!child) break;
    int32_t cx = 0, cy = 0;
    get_position(child, &cx, &cy);
    if (child->class_record->id == kTabClose && cx == third + w3 - 17) box_found = cy == 5;
    if (child->kind == kClassText && cx == third + 10 && text_of(child) == u"Date and Time Settings") label_found = true;
  }
  EXPECT_TRUE(box_found);
  EXPECT_TRUE(label_found);
  frame();
  EXPECT_EQ(pixel(kX + third + w3 - 24, kY + 3), pixel(kX + third + 4, kY + 3));
  // A press on its right part, past the first 92 px, selects it.
  msg(TAB_SELECT, 0);
  click(kX + third + w3 - 30, kY + 12);
  EXPECT_EQ(data()->current, 2);
  // Its close box removes it; the headers behind close up.
  click(kX + third + w3 - 17 + 4, kY + 5 + 4);
  EXPECT_EQ(data()->count, static_cast<int32_t>(std::size(cases)) - 1);
  EXPECT_EQ(header_xs()[2], third);
}

// Wide headers bring the arrows sooner than 92 px each would; choosing a
// tab scrolls its whole header into view.
TEST_F(TabPanelTest, WideHeadersScrollAndAChosenOneComesWholeIntoView) {
  const std::u16string captions[] = {u"Date and Time Settings", u"Serial Port Settings", u"Prefix and Suffix Rules"};
  int32_t total = 0;
  for (const auto& c : captions) {
    add(c.c_str());
    total += tab_header_width(c.c_str());
  }
  ASSERT_LE(3 * kTabHeaderWidth, 400);
  ASSERT_GT(total, 400);
  ASSERT_NE(find_child(strip(), kTabRightArrowId), nullptr);
  const int32_t right = class_width(kTabRightArrow), left = class_width(kTabLeftArrow);
  // The new header ends at the right arrow, whole.
  EXPECT_EQ(header_xs().back() + tab_header_width(captions[2].c_str()), 400 - right);
  EXPECT_EQ(header_captions().back(), captions[2]);
  msg(TAB_SELECT, 0);
  EXPECT_EQ(data()->scroll_x, left + 3);
  EXPECT_EQ(header_xs().front(), left + 3);
  msg(TAB_SELECT, 2);
  EXPECT_EQ(data()->scroll_x + total, 400 - right);
  // The right arrow stops where the last header ends at it.
  click(kX + 395, kY + 10);
  EXPECT_EQ(data()->scroll_x + total, 400 - right);
  // Removing a tab until they fit: the arrows go, the first header at 3.
  msg(TAB_REMOVE, 0);
  msg(TAB_REMOVE, 0);
  EXPECT_EQ(find_child(strip(), kTabLeftArrowId), nullptr);
  EXPECT_EQ(data()->scroll_x, 3);
}

TEST_F(TabPanelTest, ANewPanelShowsTheWelcomeHeaderWithoutArrows) {
  Instance* header = find_child(strip(), 1);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->class_record->id, kTabHeaderCurrent);
  Instance* label = find_child(strip(), 2);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(text_of(label), u"Welcome");
  int32_t x = 0, y = 0;
  get_position(label, &x, &y);
  EXPECT_EQ(x, 13);
  EXPECT_EQ(y, 4);
  const TextStyle* style = current_text_style(&field(label)->buffer);
  EXPECT_EQ(style->bold, 1);
  EXPECT_EQ(rgb(style->colour), 0x15428Bu);
  EXPECT_EQ(find_child(strip(), kTabLeftArrowId), nullptr);
  EXPECT_EQ(find_child(strip(), kTabRightArrowId), nullptr);
  EXPECT_EQ(find_child(panel, kTabPageAreaId), nullptr);
  EXPECT_EQ(find_child(data()->page_container, 0)->class_record->id, kTabEmptyPage);
  EXPECT_EQ(data()->count, 0);
  // The frame line under the headers.
  frame();
  EXPECT_EQ(pixel(kX + 200, kY + 22), 0x99BBE8u);
}

TEST_F(TabPanelTest, TabsAddedAtTheEndBecomeCurrentWithHeadersEvery92Px) {
  EXPECT_EQ(add(u"Code 128"), 0);
  EXPECT_EQ(add(u"EAN-13"), 1);
  EXPECT_EQ(add(u"QR Code"), 2);
  EXPECT_EQ(data()->count, 3);
  EXPECT_EQ(data()->current, 2);
  EXPECT_EQ(header_xs(), (std::vector<int32_t>{3, 95, 187}));
  EXPECT_EQ(header_captions(), (std::vector<std::u16string>{u"Code 128", u"EAN-13", u"QR Code"}));
  EXPECT_EQ(find_child(data()->page_container, 0)->class_record->id, kTabPage);
  ASSERT_NE(find_child(panel, kTabPageAreaId), nullptr);
  EXPECT_EQ(find_child(strip(), kTabRightArrowId), nullptr);
  // Inserted after tab 0: index 1; past the last tab: at the end, with its real index.
  EXPECT_EQ(add(u"Between", 0), 1);
  EXPECT_EQ(add(u"Far", 40), 4);
  EXPECT_EQ(data()->current, 4);
  EXPECT_EQ(msg(TAB_FIND, reinterpret_cast<intptr_t>(u"Between")), 1);
  EXPECT_EQ(msg(TAB_FIND, reinterpret_cast<intptr_t>(u"Far")), 4);
  EXPECT_EQ(msg(TAB_FIND, reinterpret_cast<intptr_t>(u"Nowhere")), -1);
  EXPECT_EQ(msg(TAB_FIND, 0), 0);
  // Captions keep 63 characters; an empty caption is a tab like any other.
  const std::u16string long_caption(100, u'c');
  add(long_caption.c_str());
  EXPECT_EQ(std::u16string(tab_at(panel, -1)->caption).size(), 63u);
  add(u"");
  add(u"After empty");
  EXPECT_EQ(data()->count, 8);
  EXPECT_EQ(msg(TAB_FIND, reinterpret_cast<intptr_t>(u"")), 6);
}

TEST_F(TabPanelTest, FiveTabsBringTheArrowsAndTheNewHeaderEndsAtTheRightArrow) {
  for (const char16_t* c : {u"A", u"B", u"C", u"D"}) add(c);
  EXPECT_EQ(find_child(strip(), kTabRightArrowId), nullptr);
  EXPECT_EQ(add(u"E"), 4);
  Instance* left = find_child(strip(), kTabLeftArrowId);
  Instance* right = find_child(strip(), kTabRightArrowId);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  const Rect clip = strip()->container->clip;
  EXPECT_TRUE(strip()->container->clip_enabled);
  EXPECT_EQ(clip, (Rect{0, 0, to_twips(400), to_twips(25)}));
  int32_t right_x = 0;
  get_position(right, &right_x, nullptr);
  EXPECT_EQ(right_x, 400 - class_width(kTabRightArrow) + 1);
  const std::vector<int32_t> xs = header_xs();
  ASSERT_FALSE(xs.empty());
  EXPECT_EQ(xs.back() + kTabHeaderWidth, 400 - class_width(kTabRightArrow));
  // The left arrow scrolls right by one header, at most until the first
  // header starts after the arrow; the right arrow scrolls back by one.
  const int32_t after_arrow = class_width(kTabLeftArrow) + 3;
  click(kX + 5, kY + 10);
  EXPECT_EQ(data()->scroll_x, after_arrow);
  EXPECT_EQ(header_xs().front(), after_arrow);
  click(kX + 395, kY + 10);
  EXPECT_EQ(data()->scroll_x, after_arrow - kTabHeaderWidth);
  EXPECT_EQ(data()->current, 4);
  // Back to four tabs: the arrows go.
  msg(TAB_REMOVE, 0);
  EXPECT_EQ(find_child(strip(), kTabLeftArrowId), nullptr);
  EXPECT_EQ(data()->scroll_x, 3);
}

TEST_F(TabPanelTest, PressesOnAHeaderSelectAndOnItsCloseBoxRemove) {
  for (const char16_t* c : {u"One", u"Two", u"Three"}) add(c);
  record(panel, NT_SELECTED);
  record(panel, NT_SELECTING);
  click(kX + 95 + 30, kY + 12);  // header 1, away from the close box
  EXPECT_EQ(data()->current, 1);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (Note{NT_SELECTED, panel, 1, 2}));
  click(kX + 95 + 30, kY + 12);  // already current: nothing
  EXPECT_EQ(notes.size(), 1u);
  clear_notes();
  // Header 0's close box is at x 3 + 75, y 5.
  click(kX + 3 + 75 + 4, kY + 5 + 4);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (Note{NT_SELECTING, panel, 0, 3}));
  EXPECT_EQ(data()->count, 2);
  EXPECT_EQ(header_captions(), (std::vector<std::u16string>{u"Two", u"Three"}));
  // Not closable: the same press selects.
  clear_notes();
  msg(TAB_SET_CLOSABLE, 1, 0);
  click(kX + 95 + 75 + 4, kY + 5 + 4);
  EXPECT_EQ(data()->count, 2);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].notification, NT_SELECTED);
  EXPECT_EQ(notes[0].p, 1);
}

TEST_F(TabPanelTest, RemovalKeepsACurrentTabThatExists) {
  const struct {
    int32_t current, remove, current_after;
  } cases[] = {
      {0, 0, 0},   // the new tab 0
      {2, 2, 1},   // the current last tab: the one before it
      {1, 2, 1},   // after the current: unchanged
      {2, 1, 1},   // before the current: the same tab, one index lower
      {2, 7, 1},   // clamped to the last tab, which was current
      {2, -1, 1},  // negative: the last tab too
      {2, 0, 0},   // tab 0: the new tab 0, kept as it was
  };
  for (const auto& c : cases) {
    msg(TAB_REMOVE_ALL);
    ASSERT_EQ(data()->count, 0);
    for (const char16_t* caption : {u"A", u"B", u"C"}) add(caption);
    msg(TAB_SELECT, c.current);
    record(panel, NT_SELECTING);
    clear_notes();
    msg(TAB_REMOVE, c.remove);
    SCOPED_TRACE(testing::Message() << "current " << c.current << ", remove " << c.remove);
    EXPECT_EQ(data()->count, 2);
    EXPECT_EQ(data()->current, c.current_after);
    ASSERT_FALSE(notes.empty());
    const int32_t removed = c.remove < 0 || c.remove > 2 ? 2 : c.remove;
    EXPECT_EQ(notes.back(), (Note{NT_SELECTING, panel, removed, 3}));
  }
  // Without tabs nothing is removed and nothing raised; the count stays 0.
  msg(TAB_REMOVE_ALL);
  clear_notes();
  msg(TAB_REMOVE, 0);
  msg(TAB_REMOVE, -1);
  EXPECT_EQ(data()->count, 0);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(text_of(find_child(strip(), 2)), u"Welcome");
  EXPECT_EQ(find_child(data()->page_container, 0)->class_record->id, kTabEmptyPage);
  EXPECT_EQ(add(u"Again"), 0);
  EXPECT_EQ(data()->count, 1);
}

TEST_F(TabPanelTest, ItemsFollowTheCurrentTabAndKeepPagesDecidesTheirEnd) {
  add(u"First");
  add(u"Second");
  Instance* a = create(u"normalSprite", root(), 0, 300, 0x4101);
  Instance* b = create(u"normalSprite", root(), 0, 300, 0x4102);
  msg(TAB_ADD_ITEM, 0, reinterpret_cast<intptr_t>(a));
  msg(TAB_ADD_ITEM, 1, reinterpret_cast<intptr_t>(b));
  EXPECT_FALSE(is_visible(a));
  EXPECT_TRUE(is_visible(b));
  msg(TAB_SELECT, 0);
  EXPECT_TRUE(is_visible(a));
  EXPECT_FALSE(is_visible(b));
  EXPECT_EQ(msg(TAB_ITEM, 0, 0), reinterpret_cast<intptr_t>(a));
  EXPECT_EQ(msg(TAB_ITEM, 0, 1), 0);
  EXPECT_EQ(msg(TAB_ITEM, 0, 64), 0);
  EXPECT_EQ(msg(TAB_ITEM, 0, -1), 0);

  msg(TAB_KEEP_PAGES, 1);
  msg(TAB_REMOVE, 0);
  frame();
  EXPECT_EQ(find_child(root(), 0x4101), a);  // alive, hidden
  EXPECT_FALSE(is_visible(a));
  EXPECT_TRUE(is_visible(b));
  msg(TAB_KEEP_PAGES, 0);
  msg(TAB_REMOVE, 0);
  frame();
  EXPECT_EQ(find_child(root(), 0x4102), nullptr);
}

TEST_F(TabPanelTest, ATabStoresAtMost63Items) {
  add(u"Full");
  Instance* item = create(u"normalSprite", root(), 0, 300, 0x4101);
  for (int32_t i = 0; i < 70; ++i) msg(TAB_ADD_ITEM, 0, reinterpret_cast<intptr_t>(item));
  TabRecord* r = reinterpret_cast<TabRecord*>(msg(TAB_RECORD, 0));
  EXPECT_EQ(r->item_count, 63);
  EXPECT_EQ(r->items[63], nullptr);
  EXPECT_EQ(msg(TAB_ITEM, 0, 62), reinterpret_cast<intptr_t>(item));
  EXPECT_EQ(msg(TAB_ITEM, 0, 63), 0);
  EXPECT_EQ(msg(TAB_ITEM, 0, 64), 0);
}

TEST_F(TabPanelTest, HoveringAHeaderShowsItsCaptionInTheTip) {
  add(u"Symbologies");
  add(u"Interface");
  frame();
  Instance* tip = get_tip_popup();
  ASSERT_NE(tip, nullptr);
  send(kv::host::kEventMouseMove, kX + 95 + 20, kY + 12);
  EXPECT_TRUE(is_visible(tip));
  int32_t x = 0, y = 0;
  get_position(tip, &x, &y);
  EXPECT_EQ(x, kX + 95 + 20 + 15);
  EXPECT_EQ(y, kY + 12 + 15);
  send(kv::host::kEventMouseMove, kX + 200, kY + 300);
  EXPECT_FALSE(is_visible(tip));
}

}  // namespace
}  // namespace kv::ui::test
