// Labels, edit boxes and the rectangle drawing functions.
#include "controls_fixture.h"
#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"

namespace kv::ui::test {
namespace {

using LabelTest = ControlsTest;
using EditBoxTest = ControlsTest;

// Sends message m from the label to itself, with p and n defaulting to 0.
intptr_t label_message(Instance* l, int32_t m, intptr_t p = 0, intptr_t n = 0) { return send_message(l, l, m, p, n); }
// Passes the text's pointer and its length in UTF-16 units, so the control is told the length
// directly.
intptr_t text_message(Instance* l, int32_t m, const std::u16string& s) {
  return send_message(l, l, m, reinterpret_cast<intptr_t>(s.c_str()), static_cast<intptr_t>(s.size()));
}

TEST_F(LabelTest, ALabelExpandsTabsAndDropsCarriageReturns) {
  Instance* l = create_label(root(), 10, 20, 0x4001);
  ASSERT_NE(l, nullptr);
  TextField* f = field(l);
  EXPECT_EQ(l->class_record->id, kLabelTextClass);
  EXPECT_TRUE(f->box.no_background);
  EXPECT_EQ(f->box.width, 100);
  EXPECT_EQ(f->box.height, 15);
  EXPECT_EQ(f->layout.editable, 0);
  // Expected result: the tab becomes four spaces and the lone CR is dropped, so "a\tb\rc" reads "a
  // bc", which is one line.
  text_message(l, LABEL_SET_TEXT, u"a\tb\rc");
  EXPECT_EQ(text_of(l), u"a    bc");
  EXPECT_EQ(get_line_count(f), 1);
  // In a CR LF pair only the CR goes, and the kept LF makes two lines.
  text_message(l, LABEL_SET_TEXT, u"x\r\ny");
  EXPECT_EQ(text_of(l), u"x\ny");
  EXPECT_EQ(get_line_count(f), 2);
}

TEST_F(LabelTest, MessagesStyleSizeAndWrap) {
  Instance* l = create_label(root(), 10, 20, 0x4001);
  TextField* f = field(l);
  text_message(l, LABEL_SET_TEXT, u"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
  const LabelFont font{20, 1, 0, 10, 20, 30, 255};
  label_message(l, LABEL_SET_FONT, reinterpret_cast<intptr_t>(u"Scans"), reinterpret_cast<intptr_t>(&font));
  TextStyle* s = current_text_style(&f->buffer);
  EXPECT_EQ(s->size, 20);
  EXPECT_EQ(s->italic, 1);
  // The font's colour bytes 10, 20, 30 read as 0x0A141E.
  EXPECT_EQ(rgb(s->colour), 0x0A141Eu);
  // Turning on bold with this message clears the italic set by the font, while size and colour
  // stay.
  label_message(l, LABEL_SET_BOLD_ITALIC, 1, 0);
  EXPECT_EQ(s->bold, 1);
  EXPECT_EQ(s->italic, 0);
  EXPECT_EQ(s->size, 20);
  EXPECT_EQ(rgb(s->colour), 0x0A141Eu);
  label_message(l, LABEL_SET_FONT_SIZE, 9);
  EXPECT_EQ(s->size, 9);
  EXPECT_EQ(s->bold, 1);
  const Rgba red{255, 0, 0, 255};
  label_message(l, LABEL_SET_COLOR, reinterpret_cast<intptr_t>(&red));
  EXPECT_EQ(rgb(s->colour), 0xFF0000u);
  label_message(l, LABEL_SET_BACKGROUND, reinterpret_cast<intptr_t>(&red));
  // The label starts with no_background set, so the red is not taken here. Once no_background is
  // cleared, the same message stores it.
  EXPECT_EQ(rgb(f->box.fill_colour), 0xFFFF00u);  // only while a box is drawn
  label_message(l, LABEL_SET_NO_BACKGROUND, 0);
  label_message(l, LABEL_SET_BACKGROUND, reinterpret_cast<intptr_t>(&red));
  EXPECT_EQ(rgb(f->box.fill_colour), 0xFF0000u);
  label_message(l, MSG_SET_SIZE, 150, 40);
  EXPECT_EQ(f->box.width, 150);
  EXPECT_EQ(f->box.height, 40);
  label_message(l, LABEL_SET_WRAP, 1);
  EXPECT_EQ(f->layout.wrap, 1);
  // The frame clears the dirty flag, so the check below sees only the effect of the unknown
  // message 11.
  frame();
  EXPECT_EQ(label_message(l, 11), 0);  // unknown: ignored, nothing marked
  EXPECT_FALSE(l->container->flags & kContainerDirty);
  // Wrapping is switched off first, so the line breaks counted next come from the width alone.
  label_message(l, LABEL_SET_WRAP, 0);

  // Wrapped to 300 px: no wider, broken at spaces.
  label_message(l, LABEL_WRAP_TO_WIDTH, 300);
  int32_t w = 0, h = 0;
  get_text_field_size(f, &w, &h);
  EXPECT_LE(w, 300);
  EXPECT_GT(get_line_count(f), 1);
  // The loop stops at the line with no next, so every line except the last must end on a space.
  for (const TextLine* line = f->layout.first_line; line->next; line = line->next)
    EXPECT_EQ(f->buffer.chars[line->last], u' ');
  EXPECT_TRUE(l->container->flags & kContainerDirty);

  // Autosize near the golden ratio of the one-line extent.
  Instance* g = create_label(root(), 10, 200, 0x4002);
  text_message(g, LABEL_SET_TEXT, u"one two three four five six seven eight nine ten eleven twelve");
  // Plain autosize keeps the text on one line. Its extent is the input to the balanced width bound
  // below.
  label_message(g, LABEL_AUTOSIZE);
  int32_t one_w = 0, one_h = 0;
  get_text_extent(field(g), &one_w, &one_h);
  EXPECT_EQ(get_line_count(field(g)), 1);
  label_message(g, LABEL_AUTOSIZE_BALANCED);
  get_text_extent(field(g), &w, &h);
  EXPECT_LE(w, golden_wrap_width(one_w, one_h));
  EXPECT_GT(get_line_count(field(g)), 2);
}

TEST_F(EditBoxTest, OneLineOfAHundredPixels) {
  Instance* e = create_edit_box(root(), 50, 60, 0x4001);
  ASSERT_NE(e, nullptr);
  TextField* f = field(e);
  EXPECT_EQ(e->class_record->id, kEditTextClass);
  EXPECT_EQ(f->layout.single_line, 1);
  EXPECT_EQ(f->layout.editable, 1);
  EXPECT_EQ(f->box.width, 100);
  EXPECT_EQ(f->box.height, 13);
  ASSERT_NE(edit_box_record(e), nullptr);
  EXPECT_EQ(e->container->event_mask & 0xE130u, 0xE130u);  // 4, 5, 8, 13, 14, 15
  send_message(e, e, MSG_SET_SIZE, 160, 99);
  EXPECT_EQ(f->box.width, 160);
  EXPECT_EQ(f->box.height, 13);
}

TEST_F(EditBoxTest, GetTextCopiesWhatFitsAndNothingWithoutRoom) {
  Instance* e = create_edit_box(root(), 50, 60, 0x4001);
  text_message(e, EDIT_SET_TEXT, u"0123456789");
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  // With room for 4 units, 3 characters and the terminator are written, and the count returned is
  // 3.
  EXPECT_EQ(send_message(e, e, EDIT_GET_TEXT, reinterpret_cast<intptr_t>(small), 4), 3);
  EXPECT_EQ(std::u16string(small), u"012");
  // Room for nothing: nothing is written, not even before the buffer.
  char16_t guard[3] = {u'g', u'h', u'i'};
  // Writing from guard + 1 means any stray write, even one before the buffer, would change the
  // guard array; n of 0 and of -3 both write nothing.
  EXPECT_EQ(send_message(e, e, EDIT_GET_TEXT, reinterpret_cast<intptr_t>(guard + 1), 0), 0);
  EXPECT_EQ(send_message(e, e, EDIT_GET_TEXT, reinterpret_cast<intptr_t>(guard + 1), -3), 0);
  EXPECT_EQ(std::u16string(guard, 3), u"ghi");
  char16_t one[1] = {u'z'};
  // Room for 1 unit holds only the terminator: no characters are copied and 0 is returned.
  EXPECT_EQ(send_message(e, e, EDIT_GET_TEXT, reinterpret_cast<intptr_t>(one), 1), 0);
  EXPECT_EQ(one[0], 0);
  // The selection: at most n characters.
  set_selection(&field(e)->buffer, 2, 5);
  char16_t sel[8] = {};
  // Selection 2..5 covers "2345", but n = 3 caps the copy at "234". The zeroed array supplies the
  // end.
  EXPECT_EQ(send_message(e, e, EDIT_GET_SELECTION, reinterpret_cast<intptr_t>(sel), 3), 3);
  EXPECT_EQ(std::u16string(sel), u"234");
}

TEST_F(EditBoxTest, TheTextPointerIsTerminatedEvenWhenTheArrayIsFull) {
  Instance* e = create_edit_box(root(), 50, 60, 0x4001);
  // The sizes 64, 80 and 96 fill the array exactly; 5 leaves room to spare. Either way the
  // pointer's text must end in a zero.
  for (size_t n : {size_t(64), size_t(80), size_t(96), size_t(5)}) {
    const std::u16string text(n, u'7');
    text_message(e, EDIT_SET_TEXT, text);
    EXPECT_EQ(field(e)->buffer.length, int32_t(n));
    if (n >= 64) {
      EXPECT_EQ(field(e)->buffer.capacity, int32_t(n));  // the array is full
    }
    int32_t length = -1;
    const auto* chars = reinterpret_cast<const char16_t*>(send_message(e, e, EDIT_TEXT_POINTER,
                                                                        reinterpret_cast<intptr_t>(&length), 0));
    EXPECT_EQ(length, int32_t(n));
    EXPECT_EQ(chars[n], 0);  // in the buffer's spare unit (ASan checks the write)
    EXPECT_EQ(std::u16string(chars), text);
  }
}

// Holds the p given to the last MSG_ON_ENTER callback, so the test can see which box it was called
// for.
intptr_t g_entered = 0;
intptr_t entered(int32_t, Instance*, Instance*, intptr_t p, intptr_t) {
  g_entered = p;
  return 0;
}

TEST_F(EditBoxTest, FocusPressDragAndTheMessages) {
  Instance* e = create_edit_box(root(), 50, 60, 0x4001);
  Instance* other = create_edit_box(root(), 50, 100, 0x4002);
  record(e, NT_SELECTED);
  text_message(e, EDIT_SET_TEXT, u"abcdef");
  press(50 + 16, 65);  // on 'c': the focus comes, the caret goes after it
  release(50 + 16, 65);
  EXPECT_EQ(edit_box_record(e)->focused, 1);
  EXPECT_EQ(get_focus(current_stage()), e->container);
  // Caret values count characters: -1 is before the first, and i is after character i, so 2 is
  // after 'c'.
  EXPECT_EQ(field(e)->buffer.caret, 2);
  // A drag from the press point selects.
  press(50 + 2, 65);
  // The drag from x 2 (before 'a') to inside 'e' selects "abcd": sel_start 0, sel_end 4.
  move(50 + 30, 65);  // on 'e' (28 .. 34)
  EXPECT_EQ(field(e)->buffer.sel_start, 0);
  EXPECT_EQ(field(e)->buffer.sel_end, 4);
  release(50 + 30, 65);
  // Focus lost after the box took it: the selection drops, NT_SELECTED.
  click(60, 105);
  EXPECT_EQ(edit_box_record(e)->focused, 0);
  EXPECT_EQ(field(e)->buffer.sel_start, -1);
  EXPECT_EQ(notes, (std::vector<Note>{{NT_SELECTED, e, reinterpret_cast<intptr_t>(e), 0}}));
  // A box that never took the focus raises nothing when told it lost it.
  record(other, NT_SELECTED);
  clear_notes();
  // e no longer has the focus here, so a second focus-lost event raises no note.
  deliver_event(current_stage(), e->container, kEventFocusLost, 0, 0);
  EXPECT_TRUE(notes.empty());

  // Return in a focused box reaches an MSG_ON_ENTER callback.
  send_message(e, e, EDIT_TAKE_FOCUS, 0, 0);
  // The callback is registered with a message from the root. Return then calls it with p set to
  // the box.
  send_message(root(), e, MSG_ON_ENTER, reinterpret_cast<intptr_t>(&entered), 0);
  key(kv::host::kKeyReturn);
  EXPECT_EQ(g_entered, reinterpret_cast<intptr_t>(e));

  // Insert at the caret, colours, password, the maximum length.
  move_caret(field(e), 0, 0);
  text_message(e, EDIT_INSERT_TEXT, u"XY");
  EXPECT_EQ(text_of(e), u"aXYbcdef");
  const Rgba blue{0, 0, 255, 255};
  send_message(e, e, EDIT_SET_TEXT_COLOR, reinterpret_cast<intptr_t>(&blue), 0);
  EXPECT_EQ(rgb(current_text_style(&field(e)->buffer)->colour), 0x0000FFu);
  send_message(e, e, EDIT_SET_NO_BACKGROUND, 1, 0);
  EXPECT_EQ(field(e)->box.no_background, 1);
  // A limit of 4 cuts the existing "aXYbcdef" to "aXYb".
  send_message(e, e, EDIT_SET_MAX_LENGTH, 4, 0);
  EXPECT_EQ(text_of(e), u"aXYb");
  // The buffer shows four '*', while text_of still returns the real text.
  send_message(e, e, EDIT_SET_PASSWORD, 0, 0);
  EXPECT_EQ(std::u16string(field(e)->buffer.chars, 4), u"****");
  EXPECT_EQ(text_of(e), u"aXYb");
}

TEST_F(EditBoxTest, KeysForABoxHeldByAnotherControl) {
  Instance* e = create_edit_box(root(), 50, 60, 0x4001);
  Instance* holder = create(u"normalSprite", root(), 0, 0, 0x4002);
  // The holder's control_data points at the edit box; the edit_key functions are given the holder
  // and act on this box.
  holder->container->control_data = e;
  text_message(e, EDIT_SET_TEXT, u"abc");
  text_focus_gained(field(e));
  // Home puts the caret at -1. Right then moves it to 0, after 'a', so 'Z' goes in at index 1 and
  // gives "aZbc".
  edit_key_home(holder);
  EXPECT_EQ(field(e)->buffer.caret, -1);
  edit_key_right(holder);
  edit_type_char(holder, u'Z');
  EXPECT_EQ(text_of(e), u"aZbc");
  edit_key_left(holder);
  // Left brings the caret back to 0, after 'a'; Back then deletes 'a', leaving "Zbc".
  edit_key_back(holder);
  EXPECT_EQ(text_of(e), u"Zbc");
}

TEST_F(ControlsTest, RectanglesInTheDrawingRecords) {
  Instance* page = create(u"normalSprite", root(), 0, 0, 0x4001);
  fill_rectangle(page, Rgba{10, 200, 30, 255}, 0, 0, 610, 822);
  frame();
  for (auto [x, y] : {std::pair{0, 0}, {821, 0}, {0, 609}, {821, 609}, {411, 300}})
    EXPECT_EQ(pixel(x, y), 0x0AC81Eu) << x << "," << y;
  clear_instance_drawing(page);
  EXPECT_EQ(page->container->paths, nullptr);
  const Rgba black{0, 0, 0, 255};
  draw_path(page, kPathLineStyle, &black, 1);
  stroke_rectangle(page, 10, 10, 50, 30);
  draw_path(page, kPathEndLine);
  const PathRecord* first = page->container->paths->first();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type, kPathLineStyle);
  // The right bound is 50 scaled by 20, which is 1000, plus a further 20.
  EXPECT_EQ(page->container->paths->bounds.x1, 50 * 20 + 20);
  // Class ids: from n on, the first one without a record, plus one.
  EXPECT_EQ(next_class_id_after_used(0x8000), 0x8000 + 32 + 1);
  EXPECT_EQ(next_class_id_after_used(0x7FF0), 0x7FF1);
}

}  // namespace
}  // namespace kv::ui::test
