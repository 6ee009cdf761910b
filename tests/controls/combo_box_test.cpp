// Combo boxes on the headless host: items, the list panel and its scroll
// bar, placement, keys, wheel, presses outside, tips, and the editable box.
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "stage_cleanup.h"
#include "tip_spy.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/host/host.h"

namespace kv::ui::test {
namespace {

class ComboBoxTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ASSERT_NE(get_tip_popup(), nullptr);
    start_tip_spy(&tips);
  }
  void TearDown() override {
    stop_tip_spy();
    remove_root_children();
    ControlsTest::TearDown();
  }

  Instance* make_combo(int32_t x, int32_t y, const char16_t* cls = u"combox") {
    Instance* box = create(cls, nullptr, x, y, 60);
    EXPECT_NE(box, nullptr);
    record(box, NT_SELECTED);
    record(box, NT_SELECTING);
    record(box, NT_PRESSED);
    return box;
  }
  static intptr_t msg(Instance* box, int32_t message, intptr_t p = 0, intptr_t n = 0) {
    return send_message(box, box, message, p, n);
  }
  static void add(Instance* box, const std::u16string& text) {
    msg(box, COMBO_ADD_ITEM, ptr(text.c_str()), intptr_t(text.size()));
  }
  static void add_numbered(Instance* box, int count) {
    for (int i = 0; i < count; ++i) add(box, u"item " + std::u16string(1, char16_t(u'A' + i)));
  }
  static std::u16string box_text(Instance* box) {
    char16_t buffer[128] = {};
    msg(box, COMBO_GET_TEXT, ptr(buffer), 128);
    return buffer;
  }
  static ComboBox* rec(Instance* box) { return combo_record(box); }
  static bool list_open(Instance* box) { return is_visible(rec(box)->list_panel) != 0; }
  // The window point on row i's text while the list is open and unscrolled.
  static int32_t row_window_y(Instance* box, int32_t i) {
    const ComboBox* c = rec(box);
    return instance_screen_y(c->list_panel) + c->list_margin + i * (c->row_height + c->row_gap) + 5;
  }

  std::vector<TipCall> tips;
};

TEST_F(ComboBoxTest, ANewBoxIsEmpty) {
  Instance* box = make_combo(50, 50);
  const ComboBox* c = rec(box);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->height, skin_block(kSkinCombo).height);
  EXPECT_EQ(c->width, 100);
  EXPECT_EQ(box_text(box), u"");
  EXPECT_EQ(msg(box, COMBO_GET_SELECTION), 0);
  int32_t found = 7;
  msg(box, COMBO_SELECT_TEXT, ptr(u"anything"), ptr(&found));
  EXPECT_EQ(found, -1);
  EXPECT_FALSE(list_open(box));
  EXPECT_EQ(get_parent(c->list_panel), root());
  EXPECT_EQ(get_instance_id(c->list_panel), kComboListId);
  // The arrow's frames are 11 px apart in its strip.
  EXPECT_EQ(c->arrow_width, 11);
  move(50 + 100 - 5, 50 + 11);
  EXPECT_EQ(c->arrow_image->content_matrix.tx, to_twips(11));
  press(50 + 100 - 5, 50 + 11);
  EXPECT_EQ(c->arrow_image->content_matrix.tx, to_twips(22));
  EXPECT_EQ(note_numbers(), std::vector<int32_t>({NT_PRESSED}));
  release(50 + 100 - 5, 50 + 11);
  EXPECT_TRUE(list_open(box));
  EXPECT_EQ(c->arrow_image->content_matrix.tx, to_twips(11));
  // Empty capacity: nothing is written.
  char16_t untouched[2] = {u'x', u'y'};
  EXPECT_EQ(msg(box, COMBO_GET_TEXT, ptr(untouched), 0), 0);
  EXPECT_EQ(untouched[0], u'x');
}

TEST_F(ComboBoxTest, TheEleventhItemAttachesTheScrollBar) {
  Instance* box = make_combo(50, 50);
  add_numbered(box, 10);
  const ComboBox* c = rec(box);
  EXPECT_EQ(c->scroll_bar, nullptr);
  EXPECT_EQ(c->last_visible, 9);
  const int32_t bottom = c->list_y1;
  EXPECT_EQ(bottom, 2 + 9 * (c->row_height + 1) + c->row_height + 1 + 2);
  add(box, u"eleventh");
  ASSERT_NE(c->scroll_bar, nullptr);
  EXPECT_EQ(find_child(c->list_panel, kComboScrollBarId), c->scroll_bar);
  ScrollInfo info{28, 0x17, 0, 0, 0, 0, 0};
  get_scroll_info(c->scroll_bar, SCROLL_BAR_OWN, &info);
  EXPECT_EQ(info.min, 0);
  EXPECT_EQ(info.max, 10);
  EXPECT_EQ(info.page, 10);
  EXPECT_EQ(scroll_bar_record(c->scroll_bar)->height, bottom - 2);
  EXPECT_EQ(c->list_y1, bottom);  // the list keeps its height
  EXPECT_FALSE(is_visible(combo_row(rec(box), 10)));
  add(box, u"twelfth");
  get_scroll_info(c->scroll_bar, SCROLL_BAR_OWN, &info);
  EXPECT_EQ(info.max, 11);
  EXPECT_EQ(msg(box, COMBO_ADD_ITEM, ptr(u"x"), 1), 12);
}

TEST_F(ComboBoxTest, SelectingScrollsTheListToTheRow) {
  Instance* box = make_combo(50, 50);
  add_numbered(box, 20);
  const ComboBox* c = rec(box);
  int32_t found = -1;
  msg(box, COMBO_SELECT_TEXT, ptr(u"item O"), ptr(&found));  // item 14
  EXPECT_EQ(found, 14);
  EXPECT_EQ(msg(box, COMBO_GET_SELECTION), 14);
  EXPECT_EQ(c->first_visible, 5);
  EXPECT_EQ(c->last_visible, 14);
  EXPECT_EQ(get_scroll_pos(c->scroll_bar, SCROLL_BAR_OWN), 5);
  EXPECT_EQ(box_text(box), u"item O");
  EXPECT_TRUE(notes.empty());  // a selection by message raises nothing
  // Rows 5 .. 14 stand in the slots, the others are hidden.
  int32_t x = 0, y = 0;
  get_position(combo_row(rec(box), 5), &x, &y);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 2);
  EXPECT_FALSE(is_visible(combo_row(rec(box), 4)));
  EXPECT_FALSE(is_visible(combo_row(rec(box), 15)));
  // Back up: the list scrolls so that the row is the first one.
  msg(box, COMBO_SELECT_INDEX, 2);
  EXPECT_EQ(c->first_visible, 2);
  EXPECT_EQ(c->last_visible, 11);
  EXPECT_EQ(get_scroll_pos(c->scroll_bar, SCROLL_BAR_OWN), 2);
  msg(box, COMBO_SELECT_INDEX, 20);  // ignored
  msg(box, COMBO_SELECT_INDEX, -1);
  EXPECT_EQ(msg(box, COMBO_GET_SELECTION), 2);
  // The same characters but another length do not match.
  msg(box, COMBO_SELECT_TEXT, ptr(u"item"), ptr(&found));
  EXPECT_EQ(found, -1);
}

TEST_F(ComboBoxTest, KeysWheelAndScrollBarMoveTheList) {
  Instance* box = make_combo(50, 50);
  add_numbered(box, 12);
  const ComboBox* c = rec(box);
  msg(box, COMBO_OPEN);
  frame();
  EXPECT_EQ(get_focus(current_stage()), c->list_panel->container);
  key(kv::host::kKeyUp);  // on the first row: stays
  EXPECT_EQ(c->highlighted, 0);
  for (int i = 0; i < 9; ++i) key(kv::host::kKeyDown);
  EXPECT_EQ(c->first_visible, 0);
  key(kv::host::kKeyDown);  // row 10 is below the last visible one
  EXPECT_EQ(c->highlighted, 10);
  EXPECT_EQ(c->first_visible, 1);
  EXPECT_EQ(get_scroll_pos(c->scroll_bar, SCROLL_BAR_OWN), 1);
  key(kv::host::kKeyDown);
  key(kv::host::kKeyDown);  // on the last row: stays
  EXPECT_EQ(c->highlighted, 11);
  EXPECT_EQ(c->last_visible, 11);
  // Wheel: away from the user scrolls up, towards the user down.
  send(kv::host::kEventWheel, 120 << 16, 0);
  EXPECT_EQ(c->first_visible, 1);
  EXPECT_EQ(get_scroll_pos(c->scroll_bar, SCROLL_BAR_OWN), 1);
  EXPECT_FALSE(is_visible(c->highlight_bar));  // row 11 scrolled out
  send(kv::host::kEventWheel, -120 * 65536, 0);
  EXPECT_EQ(c->first_visible, 2);
  // The bar's up arrow: one row up.
  const ScrollBar* sb = scroll_bar_record(c->scroll_bar);
  click(instance_screen_x(c->scroll_bar) + 8, instance_screen_y(c->scroll_bar) + 8);
  EXPECT_EQ(c->first_visible, 1);
  EXPECT_EQ(sb->pos, 1);
  // Return commits the highlighted row and closes the list.
  key(kv::host::kKeyUp);
  key(kv::host::kKeyReturn);
  EXPECT_FALSE(list_open(box));
  EXPECT_EQ(msg(box, COMBO_GET_SELECTION), 10);
  EXPECT_EQ(box_text(box), u"item K");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (Note{NT_SELECTED, box, ptr(box), 10}));
  EXPECT_EQ(current_stage()->modal_top, nullptr);
}

TEST_F(ComboBoxTest, ABoxNearTheBottomOpensItsListAbove) {
  Instance* box = make_combo(200, 590);
  add_numbered(box, 3);
  const ComboBox* c = rec(box);
  msg(box, COMBO_OPEN);
  frame();
  EXPECT_EQ(c->list_above, 1);
  EXPECT_EQ(instance_screen_x(c->list_panel), 200);
  EXPECT_EQ(instance_screen_y(c->list_panel), 590 - c->list_y1);
  // The list's background right above the box.
  const SkinProperty& skin = skin_block(kSkinCombo);
  EXPECT_EQ(pixel(200 + 90, 589), rgb(skin.colors[2]));  // its bottom line
  EXPECT_EQ(pixel(200 + 90, 588), rgb(skin.colors[3]));
  EXPECT_EQ(pixel(200 + 90, 590 - c->list_y1 + 1), rgb(skin.colors[3]));
  EXPECT_EQ(pixel(200 + 90, 590 - c->list_y1 - 2), 0xFFFFFFu);
  // A box higher up opens below.
  Instance* upper = create(u"combox", nullptr, 200, 100, 61);
  add_numbered(upper, 3);
  msg(box, MSG_HIDE);
  EXPECT_FALSE(list_open(box));
  msg(upper, COMBO_OPEN);
  EXPECT_EQ(rec(upper)->list_above, 0);
  EXPECT_EQ(instance_screen_y(rec(upper)->list_panel), 100 + rec(upper)->height);
}

TEST_F(ComboBoxTest, APressOutsideTheListClosesItAndReachesTheButtonOnce) {
  Instance* box = make_combo(50, 50);
  add_numbered(box, 3);
  Instance* button = create_button(root(), 400, 300, 80, 24, 0, 70, u"OK", 0, 0);
  ASSERT_NE(button, nullptr);
  record(button, NT_CLICKED);
  msg(box, COMBO_OPEN);
  frame();
  click(440, 312);
  EXPECT_FALSE(list_open(box));
  EXPECT_EQ(note_numbers(), std::vector<int32_t>({NT_SELECTING, NT_CLICKED}));
  EXPECT_EQ(notes[1].sender, button);
  EXPECT_EQ(current_stage()->modal_top, nullptr);
  // A press on the box only closes the list: it does not open again.
  clear_notes();
  msg(box, COMBO_OPEN);
  click(70, 60);
  EXPECT_FALSE(list_open(box));
  EXPECT_EQ(note_numbers(), std::vector<int32_t>({NT_SELECTING}));
  // Closed, a release on the box text opens the list; a row click picks.
  clear_notes();
  click(70, 60);
  EXPECT_TRUE(list_open(box));
  const int32_t y = row_window_y(box, 1);
  move(80, y);
  click(80, y);
  EXPECT_FALSE(list_open(box));
  EXPECT_EQ(box_text(box), u"item B");
  EXPECT_EQ(note_numbers(), std::vector<int32_t>({NT_SELECTED}));
  EXPECT_EQ(notes[0].n, 1);
}

TEST_F(ComboBoxTest, ItemTipsFromTheTableAndForWideTexts) {
  Instance* box = make_combo(50, 50);
  add(box, u"a");
  add(box, u"b");
  add(box, u"c");
  add(box, u"d");
  add(box, std::u16string(140, u'w'));  // wider than the box
  msg(box, COMBO_SET_TIP_MODE, 1);
  msg(box, COMBO_SET_TIP, ptr(u"a.png"), -1);
  msg(box, COMBO_SET_TIP, ptr(u"../secret.png"), -1);
  msg(box, COMBO_SET_TIP, ptr(u"b\"><x.png"), -1);
  const ComboBox* c = rec(box);
  msg(box, COMBO_OPEN);
  tips.clear();
  const int32_t y0 = row_window_y(box, 0);
  move(80, y0);
  char16_t folder[1024] = {};
  kv::host::exe_directory(folder, 1024);
  const std::u16string expected =
      u"18,18,{<width=16,height=16,xpos=1,ypos=1,\"" + std::u16string(folder) + u"/img/a.png\">}";
  ASSERT_EQ(tips.size(), 3u);
  EXPECT_EQ(tips[0].message, TIP_SET_MARKUP);
  EXPECT_EQ(tips[0].text, expected);
  EXPECT_EQ(tips[1].message, TIP_MOVE);
  EXPECT_EQ(tips[1].p, 80 + 35);
  EXPECT_EQ(tips[1].n, y0 + 10);
  EXPECT_EQ(tips[2].message, TIP_SHOW);
  EXPECT_EQ(tips[2].p, 1);
  // Names that would leave img/ or change the markup show nothing.
  for (int32_t row : {1, 2}) {
    tips.clear();
    move(80, row_window_y(box, row));
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].message, TIP_SHOW);
    EXPECT_EQ(tips[0].p, 0);
  }
  // No entry: no tip.
  tips.clear();
  move(80, row_window_y(box, 3));
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].p, 0);
  // An over-wide row shows its first 127 characters.
  tips.clear();
  move(80, row_window_y(box, 4));
  ASSERT_FALSE(tips.empty());
  EXPECT_EQ(tips[0].message, TIP_SET_TEXT);
  EXPECT_EQ(tips[0].text, std::u16string(127, u'w'));
  // Tip mode 0: the entry is the text.
  msg(box, COMBO_SET_TIP_MODE, 0);
  tips.clear();
  move(80, row_window_y(box, 0));
  ASSERT_FALSE(tips.empty());
  EXPECT_EQ(tips[0].message, TIP_SET_TEXT);
  EXPECT_EQ(tips[0].text, u"a.png");
  // Closing the list hides the tip.
  tips.clear();
  key(kv::host::kKeyReturn);
  ASSERT_FALSE(tips.empty());
  EXPECT_EQ(tips.back().message, TIP_SHOW);
  EXPECT_EQ(tips.back().p, 0);
  (void)c;
}

TEST_F(ComboBoxTest, TheTipTableHoldsSevenEntriesOf31Characters) {
  Instance* box = make_combo(50, 50);
  const std::u16string forty(40, u'q');
  msg(box, COMBO_SET_TIP, ptr(forty.c_str()), -1);
  const ComboBox* c = rec(box);
  ASSERT_NE(c->tip_table, nullptr);
  EXPECT_EQ(std::u16string(c->tip_table + 1), std::u16string(31, u'q'));
  for (int i = 1; i < 7; ++i) msg(box, COMBO_SET_TIP, ptr(u"t"), -1);
  std::vector<char16_t> before(c->tip_table, c->tip_table + kComboTipTableUnits);
  msg(box, COMBO_SET_TIP, ptr(u"eighth"), -1);  // full: nothing changes
  msg(box, COMBO_SET_TIP, ptr(u"far"), 7);
  msg(box, COMBO_SET_TIP, ptr(u"neg"), -2);
  EXPECT_EQ(std::vector<char16_t>(c->tip_table, c->tip_table + kComboTipTableUnits), before);
  msg(box, COMBO_SET_TIP, ptr(u"new"), 6);
  EXPECT_EQ(std::u16string(c->tip_table + 1 + 6 * 32), u"new");
  // A clear keeps the table and the box text.
  add(box, u"kept");
  msg(box, COMBO_SELECT_INDEX, 0);
  msg(box, COMBO_CLEAR);
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(c->last_visible, -1);
  EXPECT_NE(c->tip_table, nullptr);
  EXPECT_EQ(box_text(box), u"kept");
  EXPECT_EQ(msg(box, COMBO_GET_SELECTION), 0);
}

TEST_F(ComboBoxTest, ClearResizeAndRemovalWhileOpen) {
  Instance* box = make_combo(50, 50);
  add_numbered(box, 15);
  msg(box, COMBO_CLEAR);
  frame();
  const ComboBox* c = rec(box);
  EXPECT_EQ(c->scroll_bar, nullptr);
  EXPECT_EQ(find_child(c->list_panel, kComboScrollBarId), nullptr);
  add(box, u"again");
  EXPECT_EQ(c->last_visible, 0);
  // Resize: the arrow and the scroll bar follow the new width.
  add_numbered(box, 12);
  msg(box, MSG_SET_SIZE, 160);
  EXPECT_EQ(c->width, 159);
  int32_t x = 0, y = 0;
  get_position(c->arrow_button, &x, &y);
  EXPECT_EQ(x, 159 - c->arrow_width);
  get_position(c->scroll_bar, &x, &y);
  EXPECT_EQ(x, 159 - scroll_bar_width());
  EXPECT_EQ(c->list_x1, 160);
  // Removed while open: the list leaves the modal stack and the stage.
  msg(box, COMBO_OPEN);
  Instance* list = c->list_panel;
  ASSERT_NE(current_stage()->modal_top, nullptr);
  Instance* ref = box;
  remove_instance(&ref);
  EXPECT_EQ(current_stage()->modal_top, nullptr);
  EXPECT_TRUE(list->container->flags & kContainerDeleted);
  frame();
  Instance* button = create_button(root(), 400, 300, 80, 24, 0, 70, u"OK", 0, 0);
  record(button, NT_CLICKED);
  click(440, 312);
  EXPECT_EQ(note_numbers(), std::vector<int32_t>({NT_CLICKED}));
}

TEST_F(ComboBoxTest, TheEditableBoxTakesOneLineOfTypedText) {
  Instance* box = make_combo(50, 50, u"ecombox");
  const ComboBox* c = rec(box);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->height, 22);
  Instance* edit = get_editable_combo_edit_box(box);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->class_record->id & 0xFFFF, 0x4300);
  msg(box, COMBO_SET_TEXT, ptr(u"a\nb"), 3);
  EXPECT_EQ(box_text(box), u"a");
  msg(box, COMBO_SET_TEXT, ptr(u"x\ry"), 3);
  EXPECT_EQ(box_text(box), u"x");
  add(box, u"first");
  add(box, u"second");
  msg(box, COMBO_SELECT_INDEX, 1);
  EXPECT_EQ(box_text(box), u"second");
  // Typing: the text changes, the selection does not.
  const int32_t ex = instance_screen_x(edit) + 30, ey = instance_screen_y(edit) + 5;
  click(ex, ey);
  EXPECT_FALSE(list_open(box));  // a click into the edit does not open the list
  EXPECT_EQ(get_focus(current_stage()), edit->container);
  key(kv::host::kKeyEnd);
  type(u"!");
  EXPECT_EQ(box_text(box), u"second!");
  EXPECT_EQ(msg(box, COMBO_GET_SELECTION), 1);
  // The arrow opens it; its frames are 17 px apart.
  const int32_t ax = instance_screen_x(c->arrow_button) + 3, ay = instance_screen_y(c->arrow_button) + 3;
  press(ax, ay);
  EXPECT_EQ(c->arrow_image->content_matrix.tx, to_twips(34));
  release(ax, ay);
  EXPECT_TRUE(list_open(box));
  // Rows are placed at (7, y + 2); a hover then a press picks.
  int32_t x = 0, y = 0;
  get_position(combo_row(rec(box), 0), &x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 4);
  const int32_t ry = instance_screen_y(c->list_panel) + 2 + 5;
  tips.clear();
  move(ax - 40, ry);
  EXPECT_TRUE(tips.empty() || tips.back().p == 0);  // no tips
  click(ax - 40, ry);
  EXPECT_EQ(box_text(box), u"first");
  EXPECT_EQ(msg(box, COMBO_GET_SELECTION), 0);
  EXPECT_EQ(note_numbers().back(), NT_SELECTED);
  // Messages 10 to 12 are not served.
  msg(box, COMBO_SET_TIP, ptr(u"t"), 0);
  EXPECT_EQ(c->tip_table, nullptr);
  EXPECT_EQ(msg(box, COMBO_GET_HIGHLIGHT), 0);
}

TEST_F(ComboBoxTest, DirectCallsServeBothBoxes) {
  for (const char16_t* cls : {u"ecombox", u"combox"}) {
    Instance* box = make_combo(50, 50, cls);
    char16_t buffer[8] = {u'z', u'z', u'z', u'z', u'z', u'z', u'z', u'z'};
    EXPECT_EQ(get_editable_combo_item_text(box, 0, buffer, 8), 0);  // no items
    add(box, u"abcde");
    add(box, u"xy");
    EXPECT_EQ(get_editable_combo_item_text(box, 0, buffer, 5), 0);  // capacity = length
    EXPECT_EQ(buffer[0], u'z');
    EXPECT_EQ(get_editable_combo_item_text(box, 0, buffer, 6), 5);
    EXPECT_EQ(std::u16string(buffer), u"abcde");
    EXPECT_EQ(get_editable_combo_item_text(box, 1, buffer, 8), 2);
    EXPECT_EQ(std::u16string(buffer), u"xy");
    buffer[0] = u'q';
    EXPECT_EQ(get_editable_combo_item_text(box, 2, buffer, 8), 0);  // outside the items
    EXPECT_EQ(get_editable_combo_item_text(box, -1, buffer, 8), 0);
    EXPECT_EQ(buffer[0], u'q');
    msg(box, COMBO_SELECT_INDEX, 1);
    EXPECT_EQ(get_editable_combo_highlight(box), 1);
    // COMBO_GET_TEXT cuts to capacity - 1.
    char16_t small[2] = {};
    EXPECT_EQ(msg(box, COMBO_GET_TEXT, ptr(small), 2), 1);
    EXPECT_EQ(small[0], u'x');
    EXPECT_EQ(small[1], 0);
    Instance* ref = box;
    remove_instance(&ref);
    frame();
  }
  EXPECT_EQ(get_editable_combo_edit_box(root()), nullptr);
}

}  // namespace
}  // namespace kv::ui::test
