// textEdit and numEdit: their parts and sizes, filters, callbacks, looks,
// the number check with its range, partners and tip, and the bounds of
// what they copy and convert.
#include "controls_fixture.h"
#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"

namespace kv::ui::test {
namespace {

using TextEditTest = ControlsTest;
using NumEditTest = ControlsTest;

// Sends message m from the instance to itself, with p and n defaulting to 0; the result is
// whatever the control's handler returns.
intptr_t msg(Instance* i, int32_t m, intptr_t p = 0, intptr_t n = 0) { return send_message(i, i, m, p, n); }
intptr_t msg_text(Instance* i, int32_t m, const std::u16string& s) {
  // The control receives a pointer to the string's own units, which stay valid only for the call.
  return send_message(i, i, m, reinterpret_cast<intptr_t>(s.c_str()), 0);
}

// A filter returns nonzero to refuse a character, so every unit outside '0'..'9' is refused and
// digits pass.
int32_t digits_only(char16_t ch, Instance*) { return ch < u'0' || ch > u'9'; }

// The callbacks record the value they were registered with and how many times they ran; the test
// resets only the counts.
intptr_t g_set_value = 0, g_change_value = 0;
int g_sets = 0, g_changes = 0;
void on_set(intptr_t v) {
  g_set_value = v;
  ++g_sets;
}
void on_change(intptr_t v) {
  g_change_value = v;
  ++g_changes;
}

TEST_F(TextEditTest, PartsAndSizes) {
  Instance* te = create(u"textEdit", root(), 100, 100, 0x4001);
  ASSERT_NE(te, nullptr);
  Instance* edit = text_edit_box(te);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(find_child(te, 2), edit);
  // At the default 96-pixel width the inner edit box is 84 wide and draws no background of its
  // own.
  EXPECT_EQ(field(edit)->box.width, 84);
  EXPECT_TRUE(field(edit)->box.no_background);
  int32_t x = 0, y = 0;
  get_position(edit, &x, &y);
  EXPECT_EQ(x, 6);
  // The 13-pixel box is centred in the 20-pixel frame: (20 - 13) / 2 = 3 with integer division.
  EXPECT_EQ(y, (20 - 13) / 2);
  Instance* background = find_child(te, 1);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->class_record->id, 0x4301);
  // Bounds are in twentieths of a pixel, so -20 .. 97 * 20 is the 96 x 20 frame plus a one-pixel
  // outline on each side.
  EXPECT_EQ(te->container->paths->bounds, (Rect{-20, -20, 97 * 20, 21 * 20}));  // 96 x 20, outlined
  frame();
  EXPECT_EQ(pixel(100, 110), 0x000000u);  // the black outline
  EXPECT_EQ(pixel(100 + 96, 110), 0x000000u);

  msg(te, MSG_SET_SIZE, 200, 50);
  EXPECT_EQ(field(edit)->box.width, 182);
  EXPECT_EQ(field(edit)->box.height, 13);
  // After resizing to 200 x 50 the shape is 195 x 20 pixels, so the height stays 20 whatever
  // height is asked for.
  EXPECT_EQ(te->container->paths->bounds, (Rect{0, 0, 195 * 20, 20 * 20}));  // the fill, no outline
  // The background is stretched by a 16.16 fixed-point factor: 193 * 65536 / 95 = 133141 after
  // truncation.
  EXPECT_EQ(background->matrix.sx, int32_t(int64_t{193} * 0x10000 / 95));
  frame();
  EXPECT_EQ(pixel(100 + 194, 110), rgb(edit_skin().colors[0]));
}

TEST_F(TextEditTest, GetTextBoundsItsCopy) {
  Instance* te = create(u"textEdit", root(), 100, 100, 0x4001);
  msg_text(te, TEXTEDIT_SET_TEXT, u"123456789");
  char16_t out[6] = {};
  // A 6-unit buffer takes 5 units plus the terminator, and the call returns the 5 units copied.
  EXPECT_EQ(msg(te, TEXTEDIT_GET_TEXT, reinterpret_cast<intptr_t>(out), 6), 5);
  EXPECT_EQ(std::u16string(out), u"12345");
  char16_t guard[2] = {u'a', u'b'};
  // A count of 0 or below copies nothing and writes no terminator, so the unit before the pointer
  // keeps its 'a'.
  EXPECT_EQ(msg(te, TEXTEDIT_GET_TEXT, reinterpret_cast<intptr_t>(guard + 1), 0), 0);
  EXPECT_EQ(msg(te, TEXTEDIT_GET_TEXT, reinterpret_cast<intptr_t>(guard + 1), -1), 0);
  EXPECT_EQ(guard[0], u'a');
  EXPECT_EQ(guard[1], u'b');
  char16_t big[16] = {};
  // A buffer longer than the text gets the whole text, and the call returns its full length of 9.
  EXPECT_EQ(msg(te, TEXTEDIT_GET_TEXT, reinterpret_cast<intptr_t>(big), 16), 9);
  EXPECT_EQ(std::u16string(big), u"123456789");
}

TEST_F(TextEditTest, FiltersStopAtTheFirstRefusedCharacter) {
  Instance* te = create(u"textEdit", root(), 100, 100, 0x4001);
  Instance* edit = text_edit_box(te);
  msg(te, MSG_SHOW);  // gives the edit box the focus
  EXPECT_EQ(get_focus(current_stage()), edit->container);
  ASSERT_TRUE(host.set_clipboard(u"ab\ncd"));
  // With that clipboard text, this control-key press leaves only "ab" in the box, which stops at
  // the line break.
  control_key(kv::host::kKeyA + 21);
  EXPECT_EQ(text_of(edit), u"ab");
  msg_text(te, TEXTEDIT_SET_TEXT, u"");
  msg(te, TEXTEDIT_SET_FILTER, reinterpret_cast<intptr_t>(&digits_only));
  type(u"4a2");
  // Typing runs each key through the filter on its own, so the refused 'a' is dropped and the '2'
  // after it still lands.
  EXPECT_EQ(text_of(edit), u"42");
  msg_text(te, TEXTEDIT_SET_TEXT, u"");
  ASSERT_TRUE(host.set_clipboard(u"4a2"));
  control_key(kv::host::kKeyA + 21);
  // Here the same "4a2" yields only "4", because insertion stops at the first unit the filter
  // refuses.
  EXPECT_EQ(text_of(edit), u"4");
  msg(te, TEXTEDIT_SET_MAX_LENGTH, 3);
  type(u"5678");
  // The box already holds "4", so with a limit of 3 only "5" and "6" of the typed text fit.
  EXPECT_EQ(text_of(edit), u"456");
  msg(te, TEXTEDIT_SELECT_ALL);
  EXPECT_EQ(field(edit)->buffer.sel_start, 0);
  EXPECT_EQ(field(edit)->buffer.sel_end, 2);
}

TEST_F(TextEditTest, CallbacksNotificationsAndTheDimmedLook) {
  Instance* te = create(u"textEdit", root(), 100, 100, 0x4001);
  Instance* edit = text_edit_box(te);
  g_sets = g_changes = 0;
  msg(te, TEXTEDIT_ON_TEXT_SET, reinterpret_cast<intptr_t>(&on_set), 7);
  msg(te, TEXTEDIT_ON_TEXT_CHANGED, reinterpret_cast<intptr_t>(&on_change), 9);
  msg_text(te, TEXTEDIT_SET_TEXT, u"xy");
  EXPECT_EQ(g_sets, 1);
  // Storing a text runs both callbacks once, each passing the value given at registration (7 and
  // 9).
  EXPECT_EQ(g_changes, 1);
  EXPECT_EQ(g_set_value, 7);
  EXPECT_EQ(g_change_value, 9);
  // Focusing the field directly lets the following key reach it without a click.
  text_focus_gained(field(edit));
  // Backspace on "xy" changes the text without storing one, so only the change callback runs.
  key(kv::host::kKeyBackspace);  // a change without a store
  EXPECT_EQ(g_sets, 1);
  EXPECT_EQ(g_changes, 2);

  record(te, NT_SELECTED);
  msg(te, MSG_SHOW);
  create_edit_box(root(), 10, 300, 0x4002);
  click(20, 305);  // the focus goes elsewhere
  // Losing the focus raises NT_SELECTED from the textEdit, with p set to the textEdit's own
  // pointer.
  EXPECT_EQ(notes, (std::vector<Note>{{NT_SELECTED, te, reinterpret_cast<intptr_t>(te), 0}}));
  EXPECT_EQ(msg(te, MSG_ON_ESCAPE, 1), 0);  // a textEdit reports no Escape
  EXPECT_EQ(edit->container->listener_count, 5);

  msg(te, TEXTEDIT_SET_DIMMED, 1);
  const SkinFont& dim = edit_skin().fonts[1];
  // The expected colour packs the dimmed font's red, green and blue into 0xRRGGBB for comparison
  // with rgb().
  EXPECT_EQ(rgb(current_text_style(&field(edit)->buffer)->colour), uint32_t(dim.red) << 16 | dim.green << 8 | dim.blue);
  EXPECT_EQ(te->container->paths->bounds, (Rect{0, 0, 97 * 20, 20 * 20}));  // the background's 95 px + 2
  frame();
  EXPECT_EQ(pixel(100, 100 + 10), rgb(edit_skin().colors[1]));  // left of the background shape
  // The caret stays hidden whenever the dimmed box gains the focus.
  msg(te, MSG_SHOW);
  EXPECT_EQ(field(edit)->layout.focused, 0);
  EXPECT_TRUE(field(edit)->caret->container->flags & kContainerHidden);
}

class NumEditTestBase : public ControlsTest {
 protected:
  // Creates a numEdit under the root, by default at (100, 100) with id 0x4001.
  Instance* num(int32_t x = 100, int32_t y = 100, int32_t id = 0x4001) { return create(u"numEdit", root(), x, y, id); }
  static Instance* edit_of(Instance* ne) { return num_edit_record(ne)->edit_box; }
  static std::u16string tip_text() {
    // The popup's control data holds a TipData whose text object carries the tip currently shown.
    auto* data = static_cast<TipData*>(get_tip_popup()->container->control_data);
    return text_of(data->text_object);
  }
  static uint32_t text_colour(Instance* ne) { return rgb(current_text_style(&field(edit_of(ne))->buffer)->colour); }
};

TEST_F(NumEditTestBase, TypingKeepsDigitsOnly) {
  Instance* ne = num();
  ASSERT_NE(ne, nullptr);
  NumEditRecord* r = num_edit_record(ne);
  // Without a range set, the check accepts the whole int32_t span.
  EXPECT_EQ(r->minimum, INT32_MIN);
  EXPECT_EQ(r->maximum, INT32_MAX);
  EXPECT_EQ(r->frame_width, 96);
  EXPECT_EQ(find_child(ne, 2), r->edit_box);
  EXPECT_EQ(field(r->edit_box)->box.width, 84);
  EXPECT_EQ(field(r->edit_box)->buffer.max_length, 64);
  EXPECT_EQ(find_child(ne, 1)->class_record->id, 0x4301);
  click(100 + 10, 100 + 10);
  EXPECT_EQ(get_focus(current_stage()), r->edit_box->container);
  // The minus sign is refused by the box's filter, so typing it leaves the box empty.
  type(u"-");
  EXPECT_EQ(text_of(r->edit_box), u"");
  type(u"12a");
  EXPECT_EQ(text_of(r->edit_box), u"12");
  EXPECT_EQ(msg(ne, NUMEDIT_GET_VALUE), 12);
  EXPECT_EQ(msg(ne, NUMEDIT_IS_VALID), 1);
  // Black marks a valid number; red is used for an error.
  EXPECT_EQ(text_colour(ne), 0x000000u);
  // Ten digits are out of range whatever the range; an empty text too.
  type(u"34567890");  // nine digits still pass, the tenth does not
  EXPECT_EQ(text_of(r->edit_box), u"1234567890");
  EXPECT_EQ(msg(ne, NUMEDIT_IS_VALID), 0);
  // When a text fails the check, the value stays at the last number that passed, here 123456789.
  EXPECT_EQ(msg(ne, NUMEDIT_GET_VALUE), 123456789);
  for (int i = 0; i < 10; ++i) key(kv::host::kKeyBackspace);
  EXPECT_EQ(text_of(r->edit_box), u"");
  EXPECT_EQ(msg(ne, NUMEDIT_IS_VALID), 0);
}

TEST_F(NumEditTestBase, OutOfRangeTurnsRedAndExplainsItselfUnderThePointer) {
  Instance* ne = num();
  msg(ne, NUMEDIT_SET_RANGE, 1, 16);
  msg_text(ne, NUMEDIT_SET_TEXT, u"5");
  EXPECT_EQ(msg(ne, NUMEDIT_GET_VALUE), 5);
  msg_text(ne, NUMEDIT_SET_TEXT, u"20");
  EXPECT_EQ(text_of(edit_of(ne)), u"20");
  // "20" stays visible in red, while the value keeps the last good 5.
  EXPECT_EQ(text_colour(ne), 0xFF0000u);
  EXPECT_EQ(msg(ne, NUMEDIT_IS_VALID), 0);
  EXPECT_EQ(msg(ne, NUMEDIT_GET_VALUE), 5);
  EXPECT_FALSE(is_visible(get_tip_popup()));
  move(130, 110);  // hover
  EXPECT_TRUE(is_visible(get_tip_popup()));
  EXPECT_EQ(tip_text(), u"Out of Range 1~16");
  int32_t x = 0, y = 0;
  get_position(get_tip_popup(), &x, &y);
  // The tip stands 20 pixels right of and below the hover point (130, 110).
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 130);
  frame();
  save_back_buffer(kv::test::picture_path("controls_numedit.png"));
  move(400, 400);  // leaving hides it
  EXPECT_FALSE(is_visible(get_tip_popup()));
  msg_text(ne, NUMEDIT_SET_TEXT, u"16");
  EXPECT_EQ(text_colour(ne), 0x000000u);
  // Both ends of the range are inclusive, so 16 passes and the text turns black again.
  EXPECT_EQ(msg(ne, NUMEDIT_GET_VALUE), 16);
  // The range is not checked again when it changes.
  msg(ne, NUMEDIT_SET_RANGE, 1, 10);
  // Narrowing the range to 1..10 does not recheck the stored 16, which still reports valid.
  EXPECT_EQ(msg(ne, NUMEDIT_IS_VALID), 1);
}

TEST_F(NumEditTestBase, PartnersComeBeforeTheRange) {
  Instance* upper = num(100, 100, 0x4001);
  Instance* lower = num(100, 200, 0x4002);
  Instance* partner = num(100, 300, 0x4003);
  msg_text(partner, NUMEDIT_SET_TEXT, u"10");
  // The partner is the sender: upper may not exceed the partner's 10, and lower may not fall below
  // it.
  send_message(partner, upper, NUMEDIT_NOT_ABOVE_SENDER, 0, 0);
  send_message(partner, lower, NUMEDIT_NOT_BELOW_SENDER, 0, 0);
  msg(upper, NUMEDIT_SET_RANGE, 0, 5);
  msg_text(upper, NUMEDIT_SET_TEXT, u"11");
  // "11" breaks both the partner limit and the range 0..5, but the partner error is reported
  // first.
  EXPECT_EQ(num_edit_record(upper)->error, kNumEditAbovePartner);
  EXPECT_EQ(tip_text(), u"Must smaller than 10");
  msg_text(upper, NUMEDIT_SET_TEXT, u"7");
  // 7 is within the partner limit of 10, so only the range fails.
  EXPECT_EQ(num_edit_record(upper)->error, kNumEditOutOfRange);
  EXPECT_EQ(tip_text(), u"Out of Range 0~5");
  msg_text(lower, NUMEDIT_SET_TEXT, u"9");
  EXPECT_EQ(num_edit_record(lower)->error, kNumEditBelowPartner);
  EXPECT_EQ(tip_text(), u"Must bigger than 10");
  msg_text(lower, NUMEDIT_SET_TEXT, u"10");
  // A value equal to the partner's 10 passes the not-below check.
  EXPECT_EQ(msg(lower, NUMEDIT_IS_VALID), 1);
}

TEST_F(NumEditTestBase, SetTextReadsTheWholeTextWithoutWrapping) {
  Instance* ne = num();
  msg_text(ne, NUMEDIT_SET_TEXT, u"42");
  // Beyond 32 bits: error 1, never a wrapped number.
  for (const char16_t* big : {u"4294967338", u"99999999999999999999999", u"-2147483649"}) {
    msg_text(ne, NUMEDIT_SET_TEXT, big);
    // On failure the text's length is printed, so the message shows which input failed.
    EXPECT_EQ(msg(ne, NUMEDIT_IS_VALID), 0) << std::u16string(big).size();
    EXPECT_EQ(msg(ne, NUMEDIT_GET_VALUE), 42);
  }
  // Blanks and a sign are read by the whole-text conversion (the box keeps digits only).
  msg(ne, NUMEDIT_SET_RANGE, -10, 10);
  msg_text(ne, NUMEDIT_SET_TEXT, u"  -5");
  // The box's filter stops at the leading blank, so the box keeps nothing, even though the
  // conversion reads -5.
  EXPECT_EQ(text_of(edit_of(ne)), u"");
  EXPECT_EQ(msg(ne, NUMEDIT_IS_VALID), 1);
  EXPECT_EQ(msg(ne, NUMEDIT_GET_VALUE), -5);
  msg_text(ne, NUMEDIT_SET_TEXT, u"2147483647");
  // 2147483647 is INT32_MAX, so it converts without overflow but lies outside -10..10.
  EXPECT_EQ(msg(ne, NUMEDIT_IS_VALID), 0);  // in 32 bits, out of the range
  // MSG_SHOW puts the last good number back, through the box's filter, and selects it.
  msg(ne, MSG_SHOW);
  EXPECT_EQ(text_of(edit_of(ne)), u"");  // "-5": the sign stops it
  msg(ne, NUMEDIT_SET_RANGE, 0, 100);
  msg_text(ne, NUMEDIT_SET_TEXT, u"33");
  msg_text(ne, NUMEDIT_SET_TEXT, u"500");
  msg(ne, MSG_SHOW);
  // After "500" fails the check, MSG_SHOW puts the last good "33" back into the box.
  EXPECT_EQ(text_of(edit_of(ne)), u"33");
  EXPECT_EQ(field(edit_of(ne))->buffer.sel_start, 0);
  EXPECT_EQ(field(edit_of(ne))->buffer.sel_end, 1);
  // MSG_SHOW also moves the focus to the inner box.
  EXPECT_EQ(get_focus(current_stage()), edit_of(ne)->container);
}

TEST_F(NumEditTestBase, TheDimmedLookAndResizing) {
  Instance* ne = num();
  msg(ne, NUMEDIT_SET_DIMMED, 1);
  // Dimmed text is grey 0xD2D2D2 and the dimmed frame line is 0x646464.
  EXPECT_EQ(text_colour(ne), 0xD2D2D2u);
  frame();
  EXPECT_EQ(pixel(100, 110), 0x646464u);  // the frame's line
  msg(ne, NUMEDIT_SET_RANGE, 0, 9);
  msg_text(ne, NUMEDIT_SET_TEXT, u"12");
  // An error colour replaces the dimmed grey, and the grey returns once the text is valid again.
  EXPECT_EQ(text_colour(ne), 0xFF0000u);
  msg_text(ne, NUMEDIT_SET_TEXT, u"3");
  EXPECT_EQ(text_colour(ne), 0xD2D2D2u);
  // The caret is hidden when the dimmed box gets the focus.
  click(110, 110);
  EXPECT_EQ(field(edit_of(ne))->layout.focused, 0);
  msg(ne, NUMEDIT_SET_DIMMED, 0);
  EXPECT_EQ(text_colour(ne), 0x000000u);
  msg(ne, MSG_SET_SIZE, 170, 24);
  EXPECT_EQ(num_edit_record(ne)->frame_width, 170);
  // The frame takes the asked width of 170, but its height stays 20 instead of the asked 24.
  EXPECT_EQ(num_edit_record(ne)->frame_height, 20);
  // The inner box is 12 narrower than the frame: 170 - 12 = 158, as 96 - 12 = 84.
  EXPECT_EQ(field(edit_of(ne))->box.width, 158);
  // The background is scaled from its 95-pixel shape to 169, one less than the frame width.
  EXPECT_EQ(find_child(ne, 1)->matrix.sx, int32_t(int64_t{169} * 0x10000 / 95));
  // NT_SELECTED passes on when the box loses the focus.
  record(ne, NT_SELECTED);
  msg(ne, MSG_SHOW);
  create_edit_box(root(), 10, 400, 0x4009);
  click(20, 405);
  EXPECT_EQ(notes, (std::vector<Note>{{NT_SELECTED, ne, reinterpret_cast<intptr_t>(ne), 0}}));
}

}  // namespace
}  // namespace kv::ui::test
