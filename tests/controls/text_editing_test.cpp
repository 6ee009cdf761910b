// Editing a text field through its operations and through the stage's keys:
// set_text and its notifications, break expansion, listener vetoes, caret
// moves with and without Shift, deletion, the clipboard, mouse placement and
// drag selection, and the caret's blink on the virtual clock, read from the
// back buffer.
#include "controls_fixture.h"
#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/timer/timer.h"

namespace kv::ui::test {
namespace {

using kv::host::kKeyBackspace;
using kv::host::kKeyDelete;
using kv::host::kKeyDown;
using kv::host::kKeyEnd;
using kv::host::kKeyHome;
using kv::host::kKeyLeft;
using kv::host::kKeyRight;
using kv::host::kKeyUp;

class TextEditingTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    Instance* page = create(u"normalSprite", root(), 0, 0, 0x4000);
    draw_rect(page, 0, 0, 822, 610, Rgba{255, 255, 255, 255});
  }
  // An editable multi-line field at (x, y), w x h, with the fake font.
  Instance* editor(int32_t w, int32_t h, int32_t x = 100, int32_t y = 100, uint32_t flags = 0) {
    const uint8_t black[4] = {0, 0, 0, 255};
    define_text_class(0x7200, w, h, flags | kTextFont | kTextColour, nullptr, 0, 240, u"Scans", 0, 0, 0, black, 0);
    return create_text(0x7200, root(), x, y, 0x4001);
  }
  // The edit class 0x4300 as a single-line box of 100 px, focused.
  Instance* focused_line(int32_t x = 100, int32_t y = 100) {
    Instance* t = create_text(kEditTextClass, root(), x, y, 0x4002);
    TextField* f = field(t);
    set_single_line(f);
    set_text_field_size(f, 100, get_line_height(f));
    text_focus_gained(f);
    frame();
    return t;
  }
  static int32_t set(TextField* f, std::u16string_view s, int32_t mode = 3) {
    return set_text(f, s.data(), static_cast<int32_t>(s.size()), mode);
  }
  static int32_t caret(Instance* t) { return field(t)->buffer.caret; }
  static std::pair<int32_t, int32_t> selection(Instance* t) {
    return {field(t)->buffer.sel_start, field(t)->buffer.sel_end};
  }
  static Note note(int32_t number, Instance* sender, intptr_t p, intptr_t n) { return {number, sender, p, n}; }
  static intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }
};

int32_t g_count_seen = 0;
intptr_t see_count(int32_t, Instance*, Instance*, intptr_t, intptr_t n) {
  g_count_seen = *reinterpret_cast<int32_t*>(n);
  return 0;
}

TEST_F(TextEditingTest, SetTextNotifiesAroundTheStore) {
  Instance* t = editor(200, 40);
  TextField* f = field(t);
  for (int32_t n : {NT_TEXT_BEFORE_SET, NT_TEXT_CHANGED, NT_TEXT_SET}) record(t, n);
  add_listener(t, t, NT_TEXT_BEFORE_SET, &see_count);
  const std::u16string abc = u"abc";
  EXPECT_EQ(set_text(f, abc.data(), 3, 3), 3);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].notification, NT_TEXT_BEFORE_SET);
  EXPECT_EQ(notes[0].p, ptr(abc.data()));
  EXPECT_EQ(g_count_seen, 3);
  EXPECT_EQ(notes[1], note(NT_TEXT_CHANGED, t, ptr(t), ptr(root())));
  EXPECT_EQ(notes[2], note(NT_TEXT_SET, t, ptr(t), ptr(root())));

  // Count 0 in mode 3 empties the field without NT_TEXT_BEFORE_SET; the bit 0x10000 too.
  clear_notes();
  EXPECT_EQ(set_text(f, nullptr, 0, 3), 0);
  EXPECT_EQ(text_of(t), u"");
  EXPECT_EQ(note_numbers(), (std::vector<int32_t>{NT_TEXT_CHANGED, NT_TEXT_SET}));
  clear_notes();
  EXPECT_EQ(set_text(f, abc.data(), 3, 2 | kSetTextQuiet), 3);
  EXPECT_EQ(note_numbers(), (std::vector<int32_t>{NT_TEXT_CHANGED, NT_TEXT_SET}));
  EXPECT_EQ(f->last_mode, 3);
}

TEST_F(TextEditingTest, TheStageInsertsAtTheCaretThroughTheField) {
  Instance* t = editor(200, 40);
  set(field(t), u"ad");
  move_caret(field(t), 0, 0);
  insert_text(t, u"bc");
  EXPECT_EQ(text_of(t), u"abcd");
  EXPECT_EQ(caret(t), 2);
  // Hit testing and the renderer see the field's own rectangle and size.
  Rect r{};
  text_field_ops().rectangle(field(t), &r);
  EXPECT_EQ(r, (Rect{0, 0, 200 * 20, 40 * 20}));
  set_text_field_size(field(t), 150, 30);
  frame();
  EXPECT_EQ(t->container->clip, (Rect{0, 0, 151 * 20, 30 * 20}));
}

intptr_t cancel_store(int32_t, Instance*, Instance*, intptr_t, intptr_t n) {
  *reinterpret_cast<int32_t*>(n) = -1;
  return 0;
}

intptr_t cut_to_two(int32_t, Instance*, Instance*, intptr_t, intptr_t n) {
  *reinterpret_cast<int32_t*>(n) = 2;
  return 0;
}

TEST_F(TextEditingTest, AListenerMayShortenOrCancelTheStore) {
  Instance* t = editor(200, 40);
  TextField* f = field(t);
  set(f, u"keep");
  add_listener(t, t, NT_TEXT_BEFORE_SET, &cut_to_two);
  EXPECT_EQ(set(f, u"xyz", 2), 2);
  EXPECT_EQ(text_of(t), u"keepxy");

  Instance* u = editor(200, 40, 100, 200);
  u->container->listener_count = 0;
  set(field(u), u"keep");
  add_listener(u, u, NT_TEXT_BEFORE_SET, &cancel_store);
  record(u, NT_TEXT_CHANGED);
  record(u, NT_TEXT_SET);
  EXPECT_EQ(set(field(u), u"other"), 0);
  EXPECT_EQ(text_of(u), u"keep");
  EXPECT_TRUE(notes.empty());
}

TEST_F(TextEditingTest, BreakExpansionStoresThePiecesItself) {
  struct Case {
    std::u16string_view before;
    int32_t mode;
    std::u16string_view text;
    std::u16string_view after;
    size_t stores;
  };
  const Case cases[] = {
      {u"zz", 3, u"a\tb", u"a    b", 3},           // first piece in the caller's mode, the rest at the caret
      {u"zz", 0, u"a\tb", u"a    bzz", 3},
      {u"zz", 2, u"a\tb", u"zza    b", 3},
      {u"", 3, u"x\r\ny", u"x\ny", 2},             // CR before LF: the line feed stays the break
      {u"", 3, u"x\r\ty", u"x    y", 3},           // CR then Tab: four spaces, the Tab skipped
      {u"", 3, u"x\ry", u"xy", 2},                 // CR alone: no break
      {u"old", 3, u"\tq", u"    q", 3},            // an empty first piece still replaces
      {u"", 3, u"plain", u"plain", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " after " << std::string(c.after.begin(), c.after.end()));
    Instance* label = create_text(kLabelTextClass, root(), 10, 10, 0x4005);
    TextField* f = field(label);
    set(f, c.before, 3);
    add_listener(label, label, NT_TEXT_BEFORE_SET, &expand_breaks);
    record(label, NT_TEXT_CHANGED);
    record(label, NT_TEXT_SET);
    clear_notes();
    EXPECT_EQ(set(f, c.text, c.mode), 0);  // the call that raised it stores nothing itself
    EXPECT_EQ(text_of(label), c.after);
    EXPECT_EQ(notes.size(), 2 * c.stores);
    for (size_t i = 0; i < notes.size(); ++i)
      EXPECT_EQ(notes[i].notification, i % 2 ? NT_TEXT_SET : NT_TEXT_CHANGED);
    remove_instance(&label);
    frame();
  }
}

TEST_F(TextEditingTest, ShiftArrowsSelectAndAPlainArrowDropsTheSelection) {
  Instance* t = focused_line();
  type(u"ab");
  EXPECT_EQ(text_of(t), u"ab");
  EXPECT_EQ(caret(t), 1);
  shift_key(kKeyLeft);
  EXPECT_EQ(selection(t), std::make_pair(1, 1));
  EXPECT_EQ(caret(t), 0);
  shift_key(kKeyLeft);
  EXPECT_EQ(selection(t), std::make_pair(0, 1));
  EXPECT_EQ(caret(t), -1);
  key(kKeyRight);
  EXPECT_EQ(caret(t), 1);
  EXPECT_EQ(selection(t), std::make_pair(-1, -2));
  EXPECT_EQ(field(t)->layout.caret_glyph, 1);

  // Shift+Left from the end and back with Shift+Right gives nothing selected.
  shift_key(kKeyLeft);
  shift_key(kKeyRight);
  EXPECT_EQ(selection(t), std::make_pair(-1, -2));
  EXPECT_EQ(caret(t), 1);
  // Home and End, with Shift selecting the whole line.
  key(kKeyHome);
  EXPECT_EQ(caret(t), -1);
  shift_key(kKeyEnd);
  EXPECT_EQ(selection(t), std::make_pair(0, 1));
  EXPECT_EQ(caret(t), 1);
  key(kKeyLeft);  // at the selection's end: back to its start
  EXPECT_EQ(caret(t), -1);
  EXPECT_EQ(selection(t), std::make_pair(-1, -2));
  // Up and down do nothing on a single line; moves past the ends are refused.
  key(kKeyUp);
  key(kKeyDown);
  EXPECT_EQ(caret(t), -1);
  EXPECT_EQ(caret_left(field(t), 1, 0), -1);
  move_caret(field(t), 0, 2);
  EXPECT_EQ(caret_right(field(t), 1, 0), -1);
}

TEST_F(TextEditingTest, CaretMovesAcrossLines) {
  Instance* t = editor(50, 60);
  TextField* f = field(t);
  set_wrap(f, 1);
  set(f, u"abcdefghij\nxy");  // lines: 0..6 (wrapped), 7..9, 11..12
  text_focus_gained(f);
  move_caret(f, 6, 0);  // after 'g', the end of the first line
  EXPECT_EQ(f->layout.caret_line->index, 0);
  EXPECT_EQ(caret_right(f, 1, 0), 7);  // past a wrap: after the next line's first glyph
  EXPECT_EQ(f->layout.caret_line->index, 1);
  EXPECT_EQ(f->layout.caret_glyph, 0);
  EXPECT_EQ(caret_right(f, 2, 0), 9);
  EXPECT_EQ(caret_right(f, 1, 0), 10);  // past the line feed: the start of the next line
  EXPECT_EQ(f->layout.caret_line->index, 2);
  EXPECT_EQ(f->layout.caret_glyph, -1);
  EXPECT_EQ(caret_left(f, 1, 0), 9);  // back over the line feed: after the last glyph
  EXPECT_EQ(f->layout.caret_line->index, 1);
  EXPECT_EQ(f->layout.caret_x, f->layout.caret_line->width);
  caret_up(f, 0);
  EXPECT_EQ(f->layout.caret_line->index, 0);
  EXPECT_EQ(caret(t), 3);  // from x 21: before the first glyph right of 21 ('e' at 28)
  caret_down(f, 1);        // x 27 is past the second line: to its end
  EXPECT_EQ(selection(t), std::make_pair(4, 9));
  caret_up(f, 1);
  EXPECT_EQ(selection(t), std::make_pair(-1, -2));
  EXPECT_EQ(caret(t), 3);
}

TEST_F(TextEditingTest, BackspaceDeleteAndTheirNotifications) {
  Instance* t = focused_line();
  type(u"abc");
  for (int32_t n : {NT_BEFORE_DELETE, NT_TEXT_CHANGED, NT_DELETED}) record(t, n);
  key(kKeyBackspace);
  EXPECT_EQ(text_of(t), u"ab");
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].notification, NT_BEFORE_DELETE);
  EXPECT_EQ(notes[0].p, ptr(t));
  EXPECT_EQ(notes[1], note(NT_TEXT_CHANGED, t, ptr(t), ptr(root())));
  EXPECT_EQ(notes[2], note(NT_DELETED, t, ptr(t), ptr(root())));

  // Backspace before the first character changes nothing and raises only NT_BEFORE_DELETE.
  key(kKeyHome);
  clear_notes();
  key(kKeyBackspace);
  EXPECT_EQ(text_of(t), u"ab");
  EXPECT_EQ(note_numbers(), (std::vector<int32_t>{NT_BEFORE_DELETE}));
  // Delete removes the character after the caret, nothing after the last one.
  key(kKeyDelete);
  EXPECT_EQ(text_of(t), u"b");
  key(kKeyEnd);
  key(kKeyDelete);
  EXPECT_EQ(text_of(t), u"b");
  // A selection goes as a whole; typing replaces it.
  type(u"cde");
  key(kKeyHome);
  key(kKeyRight);
  shift_key(kKeyRight);
  shift_key(kKeyRight);
  EXPECT_EQ(selection(t), std::make_pair(1, 2));
  type(u"X");
  EXPECT_EQ(text_of(t), u"bXe");
  EXPECT_EQ(caret(t), 1);
}

intptr_t veto_delete(int32_t, Instance*, Instance*, intptr_t, intptr_t n) {
  *reinterpret_cast<int32_t*>(n) = -1;
  return 0;
}

TEST_F(TextEditingTest, AListenerMayVetoADeletion) {
  Instance* t = focused_line();
  type(u"abc");
  add_listener(t, t, NT_BEFORE_DELETE, &veto_delete);
  key(kKeyBackspace);
  EXPECT_EQ(text_of(t), u"abc");
  set_selection(&field(t)->buffer, 0, 1);
  EXPECT_EQ(delete_selection(field(t)), 0);
  EXPECT_EQ(text_of(t), u"abc");
}

TEST_F(TextEditingTest, CopyAndPasteThroughTheHostClipboard) {
  Instance* t = focused_line();
  type(u"hello");
  key(kKeyHome);
  shift_key(kKeyRight);
  shift_key(kKeyRight);
  control_key(kv::host::kKeyA + 2);  // C
  EXPECT_EQ(host.clipboard(), std::optional<std::u16string>(u"he"));
  key(kKeyEnd);
  control_key(kv::host::kKeyA + 21);  // V
  EXPECT_EQ(text_of(t), u"hellohe");

  // A password field shows stars and leaves the clipboard as it was.
  Instance* secret = create_text(kEditTextClass, root(), 100, 200, 0x4003);
  TextField* f = field(secret);
  set_single_line(f);
  set_text_field_size(f, 100, 13);
  set_password_on(f);
  set(f, u"s3cret");
  EXPECT_EQ(std::u16string(f->buffer.chars, 6), u"******");
  EXPECT_EQ(text_of(secret), u"s3cret");
  text_focus_gained(f);
  key(kKeyHome);
  shift_key(kKeyEnd);
  EXPECT_EQ(selection_length(f), 6);
  ASSERT_TRUE(host.set_clipboard(u"unchanged"));
  control_key(kv::host::kKeyA + 2);
  EXPECT_EQ(host.clipboard(), std::optional<std::u16string>(u"unchanged"));
  char16_t out[8] = {};
  EXPECT_EQ(copy_selection_text(f, out, 8), 6);  // the field's own copy keeps the real characters
  EXPECT_EQ(std::u16string(out, 6), u"s3cret");
}

TEST_F(TextEditingTest, TheMouseSetsTheCaretAndDragsASelection) {
  Instance* t = editor(200, 40);
  TextField* f = field(t);
  set(f, u"abcdef\nxyz");
  text_focus_gained(f);
  place_caret_at(f, 300, 5);  // right of the first line's last glyph
  EXPECT_EQ(caret(t), 5);
  place_caret_at(f, 16, 5);  // on 'c' (x 14 .. 20): after it
  EXPECT_EQ(caret(t), 2);
  place_caret_at(f, 3, 20);  // on 'x'
  EXPECT_EQ(caret(t), 7);
  select_between_points(f, 8, 5, 9, 20);  // from 'b' (7 .. 13) to 'y' (7 .. 13 on the second line)
  EXPECT_EQ(selection(t), std::make_pair(1, 8));
  EXPECT_EQ(caret(t), 8);
  select_between_points(f, 9, 20, 8, 5);  // the same backwards
  EXPECT_EQ(selection(t), std::make_pair(1, 8));
  EXPECT_EQ(caret(t), 0);
  select_between_points(f, 8, 5, 999, 999);  // below everything: to the end
  EXPECT_EQ(selection(t), std::make_pair(1, 9));
}

// The caret column of a focused single-line box at (100, 100) holding "ab":
// x 100 + 14, rows 100 to 112.
class CaretBlinkTest : public TextEditingTest {
 protected:
  void SetUp() override {
    TextEditingTest::SetUp();
    box = create_text(kEditTextClass, root(), 100, 100, 0x4002);
    f = field(box);
    set_single_line(f);
    set_text_field_size(f, 100, get_line_height(f));
    set(f, u"ab");
    record(box, NT_FOCUS);
    frame();
    ASSERT_EQ(pixel(114, 106), kYellow);
  }
  bool caret_shown() {
    const uint32_t c = pixel(114, 106);
    EXPECT_TRUE(c == kYellow || c == caret_colour) << std::hex << c;
    return c == caret_colour;
  }
  Instance* box = nullptr;
  TextField* f = nullptr;
  const uint32_t caret_colour = rgb(edit_skin().colors[2]);
};

TEST_F(CaretBlinkTest, VisibleSixHundredMillisecondsThenEveryFiveHundred) {
  ASSERT_NE(caret_colour, kYellow);
  text_focus_gained(f);
  frame();
  const uint64_t t0 = now();
  EXPECT_TRUE(caret_shown());
  EXPECT_EQ(notes, (std::vector<Note>{note(NT_FOCUS, box, 1, 0)}));
  EXPECT_EQ(pixel(114, 100), caret_colour);
  EXPECT_EQ(pixel(114, 112), caret_colour);
  EXPECT_EQ(pixel(113, 106), kYellow);
  EXPECT_EQ(pixel(115, 106), kYellow);
  advance(590);
  EXPECT_TRUE(caret_shown());
  advance(10);
  EXPECT_EQ(now() - t0, 600u);
  EXPECT_FALSE(caret_shown());
  advance(499);
  EXPECT_FALSE(caret_shown());
  advance(1);
  EXPECT_TRUE(caret_shown());
  advance(500);
  EXPECT_FALSE(caret_shown());

  // Focus lost: hidden for good, NT_FOCUS with 0.
  advance(500);
  EXPECT_TRUE(caret_shown());
  clear_notes();
  text_focus_lost(f);
  frame();
  EXPECT_FALSE(caret_shown());
  EXPECT_EQ(notes, (std::vector<Note>{note(NT_FOCUS, box, 0, 0)}));
  advance(2000);
  EXPECT_FALSE(caret_shown());
  EXPECT_FALSE(host.timer_armed());
}

TEST_F(CaretBlinkTest, AMoveKeepsTheCaretVisibleAnotherSixHundred) {
  text_focus_gained(f);
  frame();
  advance(400);
  key(kKeyLeft);  // the caret moves to x 100 + 6
  EXPECT_EQ(pixel(106, 106), caret_colour);
  EXPECT_EQ(pixel(114, 106), kYellow);
  advance(590);
  EXPECT_EQ(pixel(106, 106), caret_colour);
  advance(10);
  EXPECT_EQ(pixel(106, 106), kYellow);
  save_back_buffer(kv::test::picture_path("caret_hidden.png"));
}

TEST_F(CaretBlinkTest, RemovingTheFieldStopsTheBlink) {
  text_focus_gained(f);
  frame();
  remove_instance(&box);
  frame();
  advance(3000);  // no tick reaches the freed field
  EXPECT_FALSE(host.timer_armed());
}

TEST_F(CaretBlinkTest, ADeletedFieldArmsNoBlink) {
  remove_instance(&box);  // marked: the caret is gone, the field lives until the collection
  text_focus_gained(f);
  frame();
  EXPECT_EQ(run_timers(), -1);  // nothing pending that could call back into the freed field
}

// Two edit boxes; committing the first on focus loss removes the second,
// as a page does that rebuilds the row the user pressed.
Instance* g_rebuilt = nullptr;
intptr_t remove_rebuilt(int32_t, Instance*, Instance*, intptr_t, intptr_t) {
  if (g_rebuilt) remove_instance(&g_rebuilt);
  return 0;
}

TEST_F(TextEditingTest, PressingABoxTheCommitRemovesLeavesNoTimer) {
  Instance* a = create_edit_box(root(), 100, 100, 0x4010);
  Instance* b = create_edit_box(root(), 100, 200, 0x4011);
  frame();
  click(110, 105);
  ASSERT_EQ(get_focus(current_stage()), a->container);
  add_listener(a, a, NT_SELECTED, &remove_rebuilt);
  g_rebuilt = b;
  press(110, 205);
  release(110, 205);
  g_rebuilt = nullptr;
  ASSERT_EQ(get_focus(current_stage()), nullptr);  // not the removed box, nor its blink
  advance(2000);
  EXPECT_FALSE(host.timer_armed());
}

}  // namespace
}  // namespace kv::ui::test
