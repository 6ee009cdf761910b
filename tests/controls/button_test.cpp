// Push buttons and check boxes: creation and layout, the looks painted from
// button.def's slice strip, clicks, keys, cursors, enabling and the label
// colours.
#include "controls_fixture.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/core/handlers/handlers.h"

namespace kv::ui::test {
namespace {

using ButtonTest = ControlsTest;

// Row k of 0x6103 (rows of the unit height, 24): its colour at column 1 and
// line y. Line 12 is clear of the rounded corners; column 1 of a cap is its
// lit or shaded edge.
uint32_t row_colour(int32_t k, int32_t y = 12) { return skin_pixel(kButtonSlices, 1, 24 * k + y); }

// A push button at (100, 100), 80 x 24, labelled "Go".
Instance* go_button(uint32_t style = 0) { return create_button(get_root(), 100, 100, 80, 24, style, 0x4001, u"Go", 0, 0); }

TEST_F(ButtonTest, AStyleOfZeroCentresTheLabelBothWays) {
  Instance* b = go_button();
  ASSERT_NE(b, nullptr);
  ButtonRecord* r = button_record(b);
  EXPECT_EQ(r->style, 0xF00u);
  EXPECT_EQ(r->margin, 3);
  EXPECT_EQ(r->label_width, 14);  // two 7-px characters
  EXPECT_EQ(r->label_height, 13);
  int32_t x = 0, y = 0;
  get_position(r->label, &x, &y);
  EXPECT_EQ(x, (80 - 14) / 2);
  EXPECT_EQ(y, (24 - 13) / 2);
  EXPECT_EQ(find_child(b, kButtonLabelId), r->label);
  EXPECT_FALSE(is_visible(r->focus));
  EXPECT_EQ(is_checked(b), 0);
  r->checked = 1;
  EXPECT_EQ(is_checked(b), 0);  // a push button is never checked
  // The label's class comes from button.def's first font.
  EXPECT_EQ(button_unit_height(), 24);
  int32_t w = 0, h = 0;
  EXPECT_EQ(button_get_size(b, &w, &h), 1);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 24);
  char16_t text[4] = {};
  EXPECT_EQ(button_get_text(b, text, 8), 2);
  EXPECT_EQ(std::u16string(text, 2), u"Go");
  EXPECT_EQ(button_get_text(b, text, 2), 1);
}

TEST_F(ButtonTest, LabelPlacesByStyle) {
  struct Case {
    uint32_t style;
    int32_t width;
    int32_t x, y;
  };
  const Case cases[] = {
      {0x100 | 0xC00, 80, 3, 5},        // left
      {0x200 | 0xC00, 80, 80 - 14 - 3, 5},  // right
      {0x200 | 0xC00, 10, 3, 5},        // right but wider than the button: from 3
      {0x300 | 0x400, 80, 33, 3},       // top
      {0x300 | 0x800, 80, 33, 24 - 13 - 3},  // bottom
  };
  for (const Case& c : cases) {
    Instance* b = create_button(root(), 10, 10, c.width, 24, c.style, 0x4001, u"Go", 0, 0);
    int32_t x = 0, y = 0;
    get_position(button_record(b)->label, &x, &y);
    EXPECT_EQ(x, c.x) << std::hex << c.style;
    EXPECT_EQ(y, c.y) << std::hex << c.style;
  }
}

TEST_F(ButtonTest, LooksPaintTheirStripRows) {
  // Normal, hover, pressed and disabled middles are four different looks.
  const uint32_t middles[] = {row_colour(2), row_colour(5), row_colour(6), row_colour(9)};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(middles[i], middles[j]) << i << " " << j;
  Instance* b = go_button();
  record(b, NT_CLICKED);
  frame();
  EXPECT_EQ(pixel(101, 112), row_colour(0));  // left slice, normal
  EXPECT_EQ(pixel(110, 112), row_colour(2));  // middle
  EXPECT_EQ(pixel(178, 112), row_colour(1));  // right slice at 80 - 3
  EXPECT_EQ(pixel(110, 123), row_colour(2, 23));
  EXPECT_EQ(pixel(110, 124), 0xFFFFFFu);      // below the button

  move(110, 110);  // hover
  EXPECT_EQ(pixel(110, 112), row_colour(5));
  EXPECT_EQ(pixel(101, 112), row_colour(3));
  EXPECT_EQ(pixel(178, 112), row_colour(4));
  EXPECT_EQ(host.cursor_shape(), kv::host::kCursorHand);

  press(140, 112);
  EXPECT_EQ(pixel(110, 112), row_colour(6));  // pressed middle
  EXPECT_EQ(pixel(101, 112), row_colour(10));
  EXPECT_EQ(pixel(178, 112), row_colour(11));
  EXPECT_TRUE(notes.empty());
  release(141, 113);
  EXPECT_EQ(pixel(110, 112), row_colour(2));
  EXPECT_EQ(notes, (std::vector<Note>{{NT_CLICKED, b, 41, 13}}));

  // Dragged out and back: normal, then pressed again; released outside: normal, no click.
  clear_notes();
  press(140, 112);
  send(kv::host::kEventMouseMove, 300, 300);
  EXPECT_EQ(pixel(110, 112), row_colour(2));
  EXPECT_EQ(host.cursor_shape(), kv::host::kCursorArrow);
  send(kv::host::kEventMouseMove, 150, 110);
  EXPECT_EQ(pixel(110, 112), row_colour(6));
  send(kv::host::kEventMouseMove, 300, 300);
  release(300, 300);
  EXPECT_EQ(pixel(110, 112), row_colour(2));
  EXPECT_TRUE(notes.empty());
  save_back_buffer(kv::test::picture_path("controls_button.png"));
}

// Leaving the window puts a lit button back to normal; a pressed one stays
// pressed through it and clicks when released back on it.
TEST_F(ButtonTest, LeavingTheWindowEndsTheHoverLookButNotAPress) {
  Instance* b = go_button();
  record(b, NT_CLICKED);
  move(110, 110);
  ASSERT_EQ(pixel(110, 112), row_colour(5));
  send(kv::host::kEventMouseLeave);
  EXPECT_EQ(pixel(110, 112), row_colour(2));
  EXPECT_EQ(host.cursor_shape(), kv::host::kCursorArrow);

  move(110, 110);
  press(140, 112);
  send(kv::host::kEventMouseMove, -5, 112);
  send(kv::host::kEventMouseLeave);
  send(kv::host::kEventMouseMove, 150, 110);
  EXPECT_EQ(pixel(110, 112), row_colour(6));
  release(150, 110);
  EXPECT_EQ(notes, (std::vector<Note>{{NT_CLICKED, b, 50, 10}}));
}

TEST_F(ButtonTest, ReturnClicksAFocusedPushButton) {
  Instance* b = go_button();
  record(b, NT_CLICKED);
  set_focus(b);
  EXPECT_TRUE(is_visible(button_record(b)->focus));
  key(kv::host::kKeySpace);
  EXPECT_TRUE(notes.empty());
  key(kv::host::kKeyReturn);
  EXPECT_EQ(notes, (std::vector<Note>{{NT_CLICKED, b, kv::host::kKeyReturn, 0}}));
  // The focus frame surrounds the label: four pieces of half its size, scaled.
  Instance* frame = button_record(b)->focus;
  int32_t x = 0, y = 0;
  get_position(frame, &x, &y);
  EXPECT_EQ(x, 33);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(find_child(frame, 1)->matrix.sx, 7 * 0x10000);  // (14 + 1) / 2
  get_position(find_child(frame, 2), &x, &y);
  EXPECT_EQ(y, 2 * 7);  // (13 + 1) / 2
  get_position(find_child(frame, 4), &x, &y);
  EXPECT_EQ(x, 2 * 7);
}

TEST_F(ButtonTest, CheckBoxesToggleBySpaceAndByClick) {
  Instance* c = create_check_box(root(), 200, 100, 100, 20, 0, 0x4002, u"Check");
  ASSERT_NE(c, nullptr);
  record(c, NT_CLICKED);
  ButtonRecord* r = button_record(c);
  EXPECT_EQ(r->margin, 0);
  EXPECT_EQ(r->style & kButtonCheckBox, kButtonCheckBox);
  int32_t x = 0, y = 0;
  get_position(r->label, &x, &y);
  EXPECT_EQ(x, 19);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(find_child(c, 1)->class_record->id, kCheckMarkOff);
  get_position(find_child(c, 1), &x, &y);
  EXPECT_EQ(y, (13 - 13) / 2);
  frame();
  EXPECT_EQ(pixel(206, 106), skin_pixel(kCheckMarkOff, 6, 6));

  set_focus(c);
  key(kv::host::kKeySpace);
  EXPECT_EQ(is_checked(c), 1);
  EXPECT_EQ(find_child(c, 1)->class_record->id, kCheckMarkOn);
  EXPECT_TRUE(notes.empty());
  key(kv::host::kKeyReturn);  // Return does nothing on a check box
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(is_checked(c), 1);

  click(225, 105);  // on the label
  EXPECT_EQ(is_checked(c), 0);
  EXPECT_EQ(notes, (std::vector<Note>{{NT_CLICKED, c, 25, 5}}));
  set_checked(c, 3);
  EXPECT_EQ(is_checked(c), 1);
  frame();
  EXPECT_EQ(pixel(206, 106), skin_pixel(kCheckMarkOn, 6, 6));
}

TEST_F(ButtonTest, DisablingHidesTheFocusFrameAndDimsTheLabel) {
  Instance* b = go_button();
  set_focus(b);
  ButtonRecord* r = button_record(b);
  TextField* label = field(r->label);
  EXPECT_EQ(rgb(current_text_style(&label->buffer)->colour), rgb(button_label_colour(true)));
  EXPECT_EQ(button_enable(b, 0), 1);
  EXPECT_FALSE(is_visible(r->focus));
  EXPECT_EQ(rgb(current_text_style(&label->buffer)->colour), rgb(button_label_colour(false)));
  EXPECT_NE(rgb(button_label_colour(true)), rgb(button_label_colour(false)));
  frame();
  EXPECT_EQ(pixel(110, 112), row_colour(9));  // disabled: rows of its own
  EXPECT_EQ(pixel(101, 112), row_colour(7));
  EXPECT_EQ(pixel(178, 112), row_colour(8));
  // Nothing reaches a disabled button.
  record(b, NT_CLICKED);
  click(110, 110);
  key(kv::host::kKeyReturn);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(button_enable(b, 0), 0);
  EXPECT_EQ(button_enable(b, 1), 0);
  EXPECT_EQ(rgb(current_text_style(&label->buffer)->colour), rgb(button_label_colour(true)));
  frame();
  EXPECT_EQ(pixel(110, 112), row_colour(2));
}

TEST_F(ButtonTest, ResizingAndRelabelling) {
  Instance* b = go_button();
  EXPECT_EQ(button_set_size(b, 120, 30), 1);
  frame();
  int32_t x = 0, y = 0;
  get_position(button_record(b)->label, &x, &y);
  EXPECT_EQ(x, (120 - 14) / 2);
  EXPECT_EQ(y, (30 - 13) / 2);
  EXPECT_EQ(pixel(218, 112), row_colour(1));  // the right slice at 120 - 3
  button_set_text(b, u"Longer");
  get_position(button_record(b)->label, &x, &y);
  EXPECT_EQ(x, (120 - 42) / 2);
  EXPECT_EQ(text_of(button_record(b)->label), u"Longer");
}

TEST_F(ButtonTest, CreatorsRefuseWhatCannotHoldAButton) {
  EXPECT_EQ(create_button(nullptr, 0, 0, 10, 10, 0, 1, u"x", 0, 0), nullptr);
  Instance* shape = create_instance(kButtonSlices, root(), 0, 0, kCreateVisible, 0x4001);
  EXPECT_EQ(create_button(shape, 0, 0, 10, 10, 0, 1, u"x", 0, 0), nullptr);
  EXPECT_EQ(create_check_box(shape, 0, 0, 10, 10, 0, 1, u"x"), nullptr);
  // An icon left of the label moves the label by half its width.
  Instance* with_icon = create_button(root(), 0, 300, 100, 24, kButtonIcon, 0x4002, u"Go", kCheckMarkOn, 0);
  ButtonRecord* r = button_record(with_icon);
  EXPECT_EQ(r->icon_width, 13);
  EXPECT_EQ(r->label_x, (100 - 14) / 2 + 6);
  EXPECT_EQ(r->icon_x, (100 - 14) / 2 - 6);
  EXPECT_EQ(r->focus_x, r->label_x - 13);
}

}  // namespace
}  // namespace kv::ui::test
