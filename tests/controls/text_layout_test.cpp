// Text field layout and drawing with the fake font (advance 7, ascent 10,
// descent 3: lines 13 px high): line feeds, wrapping and word breaks,
// visible lines, alignment, sizes, scrolling, and what a field paints; and
// one line against FreeType's own advances.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "controls_fixture.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/core/skin/skin.h"
#include "text/font_service_freetype.h"

namespace kv::ui::test {
namespace {

using Lines = std::vector<std::pair<int32_t, int32_t>>;

constexpr uint32_t kReadOnly = kTextReadOnly;

class TextLayoutTest : public ControlsTest {
 protected:
  // A text instance of a class made for the test: w x h px, the flags, face
  // "Scans" at 12 px in black.
  Instance* text(uint32_t flags, int32_t w, int32_t h, int32_t x = 100, int32_t y = 100) {
    const uint8_t black[4] = {0, 0, 0, 255};
    const int32_t id = next_class_++;
    define_text_class(id, w, h, flags | kTextFont | kTextColour, nullptr, 0, 240, u"Scans", 0, 0, 0, black, 0);
    return create_text(id, root(), x, y, next_id_++);
  }
  static void set(TextField* f, std::u16string_view s, int32_t mode = 3) {
    set_text(f, s.data(), static_cast<int32_t>(s.size()), mode);
  }
  static Lines lines(TextField* f) {
    Lines out;
    for (const TextLine* l = f->layout.first_line; l; l = l->next) out.push_back({l->first, l->last});
    return out;
  }
  int32_t next_class_ = 0x7100;
  int32_t next_id_ = 0x4001;
};

TEST_F(TextLayoutTest, ATrailingLineFeedMakesALineOnlyForTheCaret) {
  TextField* read_only = field(text(kReadOnly, 200, 100));
  set(read_only, u"ab\n");
  EXPECT_EQ(get_line_count(read_only), 1);
  EXPECT_EQ(lines(read_only), (Lines{{0, 1}}));

  TextField* editable = field(text(0, 200, 100, 100, 300));
  set(editable, u"ab\n");
  EXPECT_EQ(get_line_count(editable), 2);
  EXPECT_EQ(lines(editable), (Lines{{0, 1}, {3, 2}}));
  EXPECT_EQ(editable->layout.last_line->width, 0);
  EXPECT_EQ(editable->layout.last_line->baseline, 13 + 10);

  // Line feeds end lines and get no glyph; empty lines between them count.
  set(read_only, u"a\n\nbc");
  EXPECT_EQ(lines(read_only), (Lines{{0, 0}, {2, 1}, {3, 4}}));
  EXPECT_EQ(read_only->layout.last_line->baseline, 2 * 13 + 10);
  int32_t count = 0, top = 0;
  EXPECT_EQ(get_line_text(read_only, 1, &count, &top), nullptr);
  EXPECT_EQ(top, 13);
  const char16_t* line2 = get_line_text(read_only, 2, &count, &top);
  ASSERT_NE(line2, nullptr);
  EXPECT_EQ(std::u16string(line2, size_t(count)), u"bc");
  EXPECT_EQ(get_line_text(read_only, 3, &count, &top), nullptr);
}

TEST_F(TextLayoutTest, WrappingBreaksAtTheLastCharacterThatFitsOrAtAWordBreak) {
  struct Case {
    std::u16string_view text;
    bool word_break;
    Lines lines;
  };
  // 50 px: seven 7-px characters fit (their ink ends 1 px before the advance).
  const Case cases[] = {
      {u"abcdefghij", false, {{0, 6}, {7, 9}}},
      {u"ab cdefgh", false, {{0, 2}, {3, 8}}},  // between words, word break or not
      {u"ab cdefgh", true, {{0, 2}, {3, 8}}},
      {u"ab\\cdefgh", false, {{0, 6}, {7, 8}}},  // a backslash breaks only with word break
      // Inside a word only when the word alone is wider than the line.
      {u"Cannot access abcdefghijk", false, {{0, 6}, {7, 13}, {14, 20}, {21, 24}}},
      {u"ab\\cdefgh", true, {{0, 2}, {3, 8}}},
      {u"abcdefghij", true, {{0, 6}, {7, 9}}},             // no break point: as without
      {u"abcdef gh", true, {{0, 6}, {7, 8}}},              // the space fits: the break after it
      {u"abcdefg hi", true, {{0, 7}, {8, 9}}},             // a space past the margin ends its line unseen
      {u"a b cdefghijk", true, {{0, 3}, {4, 10}, {11, 12}}},  // the last break point of the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.text.begin(), c.text.end()) << " word break " << c.word_break);
    TextField* f = field(text(kReadOnly | kTextWrap, 50, 100));
    if (c.word_break) enable_word_break(f);
    set(f, c.text);
    EXPECT_EQ(lines(f), c.lines);
    for (const TextLine* l = f->layout.first_line; l; l = l->next) EXPECT_LE(l->width, 50);
  }
}

TEST_F(TextLayoutTest, ACharacterWiderThanTheFieldStillGetsALine) {
  TextField* zero = field(text(kReadOnly | kTextWrap, 0, 100));
  set(zero, u"abc");
  EXPECT_EQ(lines(zero), (Lines{{0, 0}, {1, 1}, {2, 2}}));
  TextField* narrow = field(text(kReadOnly | kTextWrap, 5, 100, 300, 100));
  enable_word_break(narrow);
  set(narrow, u"a b");
  EXPECT_EQ(get_line_count(narrow), 2);  // the space stays with "a"
  // Wider than the field: 'W' is 100 px in the fake font.
  TextField* wide = field(text(kReadOnly | kTextWrap, 50, 100, 500, 100));
  set(wide, u"aWb");
  EXPECT_EQ(lines(wide), (Lines{{0, 0}, {1, 1}, {2, 2}}));
}

TEST_F(TextLayoutTest, OnlyLinesThatFitAreVisible) {
  TextField* low = field(text(kReadOnly, 100, 10));
  set(low, u"ab");
  EXPECT_EQ(low->layout.first_visible, nullptr);
  EXPECT_EQ(visible_line_count(low), 0);
  frame();
  // Nothing but the box: no ink in it.
  for (int32_t y = 100; y < 110; ++y)
    for (int32_t x = 100; x < 200; ++x) ASSERT_EQ(pixel(x, y), kYellow) << x << "," << y;

  TextField* two = field(text(kReadOnly, 100, 30, 300, 100));
  set(two, u"a\nb\nc\nd");
  EXPECT_EQ(visible_line_count(two), 2);
  scroll_lines(two, 1, 1);
  EXPECT_EQ(two->layout.first_visible->index, 1);
  EXPECT_EQ(two->layout.y_scroll, 13);
  EXPECT_EQ(scroll_to_bottom(two), 1);
  EXPECT_EQ(two->layout.last_visible->index, 3);
  scroll_lines(two, 0x10005, 0);  // a 16-bit count: 5 lines up, as far as there are
  EXPECT_EQ(two->layout.first_visible->index, 0);
  EXPECT_EQ(two->layout.y_scroll, 0);
}

TEST_F(TextLayoutTest, AlignmentAgainstTheWidestLineOrTheFieldWidth) {
  struct Case {
    uint32_t flags;
    int32_t align;
    int32_t x0, x1;  // x of "abc" and of "ab"
  };
  const Case cases[] = {
      {kReadOnly, kAlignLeft, 0, 0},           {kReadOnly, kAlignRight, 0, 7},
      {kReadOnly, kAlignCentre, 0, 3},         {kReadOnly | kTextWrap, kAlignRight, 79, 86},
      {kReadOnly | kTextWrap, kAlignCentre, 39, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " align " << c.align);
    TextField* f = field(text(c.flags, 100, 40));
    set(f, u"abc\nab");
    set_alignment(f, c.align);
    EXPECT_EQ(f->layout.first_line->x, c.x0);
    EXPECT_EQ(f->layout.first_line->next->x, c.x1);
  }
}

TEST_F(TextLayoutTest, SizesFollowTheText) {
  // Autosize: both sides.
  TextField* label = field(create_text(kTipTextClass, root(), 10, 10, 0x4001));
  set(label, u"abc\nab");
  int32_t w = 0, h = 0;
  get_text_field_size(label, &w, &h);
  EXPECT_EQ(w, 21);
  EXPECT_EQ(h, 26);
  EXPECT_EQ(label->bounds, (Rect{0, 0, 21 * 20, 26 * 20}));
  EXPECT_EQ(label->container->clip, label->bounds);
  get_text_extent(label, &w, &h);
  EXPECT_EQ(w, 21);
  EXPECT_EQ(h, 26);
  // Wrapped to a width: lines break at spaces, the size is the result's.
  set(label, u"one two three");
  wrap_to_width(label, 60);
  EXPECT_EQ(lines(label), (Lines{{0, 7}, {8, 12}}));
  get_text_field_size(label, &w, &h);
  EXPECT_EQ(w, 56);
  EXPECT_EQ(h, 26);
  EXPECT_EQ(label->layout.word_break, 0);

  // Single line: the height is one line, also while empty; the width stays.
  TextField* edit = field(text(0, 120, 50));
  set_single_line(edit);
  get_text_field_size(edit, &w, &h);
  EXPECT_EQ(w, 121);  // an editable field leaves a column for the caret
  EXPECT_EQ(h, 13);
  set(edit, u"abc");
  get_text_field_size(edit, &w, &h);
  EXPECT_EQ(h, 13);
  set_text_field_size(edit, 80, -1);
  get_text_field_size(edit, &w, &h);
  EXPECT_EQ(w, 81);
  EXPECT_EQ(h, 13);

  TextField* spaced = field(text(0, 120, 50, 300, 300));
  set_line_spacing(spaced, 2);
  set_single_line(spaced);
  EXPECT_EQ(spaced->box.height, 17);
  set(spaced, u"x");
  EXPECT_EQ(spaced->box.height, 15);
}

TEST_F(TextLayoutTest, HorizontalScrollingStopsAtBothEnds) {
  TextField* f = field(text(kReadOnly, 30, 20));
  set(f, u"abcdefghij");
  scroll_horizontally(f, 100, 3);
  EXPECT_EQ(f->layout.x_scroll, 40);  // 70 px of text in a 30 px field
  EXPECT_EQ(scroll_to_right(f), 0);
  scroll_horizontally(f, 15, 2);
  EXPECT_EQ(f->layout.x_scroll, 25);
  EXPECT_EQ(f->layout.first_line->vis_first, 3);  // glyph 4 at 28 is the first from 25 on: one more before it
  EXPECT_EQ(scroll_to_left(f), 25);
  EXPECT_EQ(f->layout.x_scroll, 0);
  EXPECT_EQ(f->layout.first_line->vis_first, 0);
  EXPECT_EQ(f->layout.first_line->vis_last, 4);  // glyphs at 0 .. 28 start inside 30 px

  TextField* wrapped = field(text(kReadOnly | kTextWrap, 30, 20, 300, 100));
  set(wrapped, u"abcdefghij");
  scroll_horizontally(wrapped, 10, 3);
  EXPECT_EQ(wrapped->layout.x_scroll, 0);
  EXPECT_EQ(scroll_to_bottom(wrapped), 0);
}

TEST_F(TextLayoutTest, CharacterAlignmentShiftsTheColumn) {
  TextField* f = field(text(kReadOnly, 200, 60));
  set(f, u"a:b\nccc:d\nnone");
  set_char_alignment(f, 40, u':');
  const TextLine* l0 = f->layout.first_line;
  EXPECT_EQ(l0->shift, 40 - 7);
  EXPECT_EQ(l0->next->shift, 40 - 21);
  EXPECT_EQ(l0->next->next->shift, 0);
  EXPECT_EQ(f->layout.text_width, 40 + 14);
  // The aligned characters carry mark 4.
  EXPECT_EQ(run_at(&f->buffer, 1)->mark, kMarkAligned);
  EXPECT_EQ(run_at(&f->buffer, 0)->mark, kMarkPlain);
  // Laid out again, the shift is applied once.
  set(f, u"x", 2);
  EXPECT_EQ(f->layout.first_line->width, 40 + 14);
}

// The fake glyphs are 5 x 7 boxes from x + 1, their bottom on the baseline.
TEST_F(TextLayoutTest, AFieldPaintsItsBoxGlyphsAndSelection) {
  // A white page behind, as the application's pages are.
  Instance* page = create(u"normalSprite", root(), 0, 0, 0x4000);
  draw_rect(page, 0, 0, 822, 610, Rgba{255, 255, 255, 255});
  Instance* t = text(0, 100, 13, 50, 60);
  TextField* f = field(t);
  set(f, u"abcd");
  frame();
  EXPECT_EQ(pixel(51, 63), 0x000000u);  // 'a' at baseline 60 + 10, rows 63 .. 69
  EXPECT_EQ(pixel(55, 69), 0x000000u);
  EXPECT_EQ(pixel(56, 65), kYellow);  // between the glyphs
  EXPECT_EQ(pixel(51, 62), kYellow);
  EXPECT_EQ(pixel(50, 60), kYellow);
  EXPECT_EQ(pixel(149, 72), kYellow);
  EXPECT_EQ(pixel(150, 65), 0xFFFFFFu);  // outside the box

  // A selection: highlight behind, selected text colour on it (edit.def 3 and 4).
  set_selection(&f->buffer, 1, 2);
  bind_visible_runs(f);
  mark_dirty(t);
  frame();
  const uint32_t highlight = rgb(edit_skin().colors[3]), selected = rgb(edit_skin().colors[4]);
  EXPECT_EQ(pixel(57, 61), highlight);  // 'b' from x 57, its cell above the ink
  EXPECT_EQ(pixel(58, 65), selected);
  EXPECT_EQ(pixel(64, 72), highlight);
  EXPECT_EQ(pixel(66, 65), selected);   // 'c'
  EXPECT_EQ(pixel(51, 65), 0x000000u);  // 'a' as it was
  EXPECT_EQ(pixel(72, 65), 0x000000u);  // 'd' is not selected
  EXPECT_EQ(pixel(73, 61), kYellow);

  // No background: the box is not painted.
  set_text_no_background(f, 1);
  clear_selection_marks(f);
  frame();
  EXPECT_EQ(pixel(56, 65), 0xFFFFFFu);
  EXPECT_EQ(pixel(51, 65), 0x000000u);
}

TEST_F(FreeTypeControlsTest, ALiberationSansLineIsAsWideAsFreeTypesAdvances) {
  const std::u16string line = u"The quick brown fox jumps over the lazy dog 0123456789";
  const uint8_t black[4] = {0, 0, 0, 255};
  define_text_class(0x7100, 0, 0, 0x1B0, nullptr, 0, 240, u"arial", 0, 0, 0, black, 0);
  TextField* f = field(create_text(0x7100, root(), 10, 10, 0x4001));
  set_text(f, line.data(), static_cast<int32_t>(line.size()), 3);

  raster::FontChoice choice;
  raster::FreeTypeFontService freetype;
  ASSERT_TRUE(freetype.resolve(u"arial", 0, 0, &choice));
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, choice.file.c_str(), choice.index, &face), 0);
  EXPECT_EQ(std::string(face->family_name), "Liberation Sans");
  FT_Set_Pixel_Sizes(face, 0, 12);
  int32_t width = 0;
  for (char16_t ch : line) {
    ASSERT_EQ(FT_Load_Char(face, ch, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO), 0);
    width += static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  int32_t w = 0, h = 0;
  get_text_extent(f, &w, &h);
  EXPECT_EQ(w, width);
  EXPECT_GT(width, 250);
}

}  // namespace
}  // namespace kv::ui::test

namespace kv::ui::test {
namespace {

// A page of text fields in Liberation Sans, kept as a picture
// (controls_text_fields.png in the test's temporary folder) for a person to
// look at: a label, a framed wrapped text, an edit box with a selection and
// its caret, mixed Latin and CJK text, right and centred alignment.
TEST_F(FreeTypeControlsTest, APageOfTextFields) {
  Instance* page = create(u"normalSprite", root(), 0, 0, 0x4000);
  draw_rect(page, 0, 0, 822, 610, Rgba{240, 245, 252, 255});
  const uint8_t black[4] = {0, 0, 0, 255};
  auto text = [&](int32_t id, uint32_t flags, int32_t w, int32_t h, int32_t x, int32_t y, std::u16string_view s) {
    define_text_class(0x7300 + id, w, h, flags | kTextFont | kTextColour, nullptr, 0, 240, u"arial", 0, 0, 0, black,
                      0);
    TextField* f = field(create_text(0x7300 + id, root(), x, y, 0x4001 + id));
    set_text(f, s.data(), static_cast<int32_t>(s.size()), 3);
    return f;
  };
  TextField* label = text(0, kTextReadOnly | kTextSizeFromText, 0, 0, 20, 20, u"A label that sizes itself");
  set_text_no_background(label, 1);
  TextField* wrapped = text(1, kTextReadOnly | kTextWrap | kTextFrame, 220, 90, 20, 50,
                            u"A framed text wrapped at 220 px: the scanner reads Data Matrix and PDF417 "
                            u"programming symbols.\nA second paragraph.");
  const Rgba white{255, 255, 255, 255};
  set_text_background(wrapped, &white);
  TextField* edit = text(2, 0, 200, 14, 20, 160, u"editable, with a selection");
  set_single_line(edit);
  set_text_background(edit, &white);
  set_selection(&edit->buffer, 10, 18);
  bind_visible_runs(edit);
  text_focus_gained(edit);
  TextField* cjk = text(3, kTextReadOnly | kTextSizeFromText, 0, 0, 20, 200, u"Mixed \u4E2D\u6587 text \u00E9t\u00E9");
  set_text_no_background(cjk, 1);
  TextField* right = text(4, kTextReadOnly, 200, 40, 300, 20, u"right aligned\nlines");
  set_alignment(right, kAlignRight);
  TextField* centre = text(5, kTextReadOnly, 200, 40, 300, 70, u"centred\nlines of text");
  set_alignment(centre, kAlignCentre);
  frame();
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("controls_text_fields.png")));
  // Ink in the label, none right of it.
  int32_t ink = 0;
  for (int32_t y = 20; y < 35; ++y)
    for (int32_t x = 20; x < 180; ++x) ink += pixel(x, y) != 0xF0F5FCu;
  EXPECT_GT(ink, 100);
  EXPECT_EQ(pixel(250, 25), 0xF0F5FCu);
}

}  // namespace
}  // namespace kv::ui::test

namespace kv::ui::test {
namespace {

TEST_F(FreeTypeControlsTest, ARunThatDoesNotFitMovesWholeAndTheEarlierLineKeepsItsMetrics) {
  const uint8_t black[4] = {0, 0, 0, 255};
  define_text_class(0x7400, 300, 200, kTextReadOnly | kTextWrap | kTextFont | kTextColour, nullptr, 0, 240, u"Scans",
                    0, 0, 0, black, 0);
  TextField* f = field(create_text(0x7400, root(), 10, 10, 0x4001));
  set_text(f, u"aaaa", 4, 3);
  const int32_t small_width = f->layout.text_width;
  const int32_t small_ascent = f->layout.first_line->ascent;
  set_text_field_size(f, small_width + 5, -1);
  add_text_style(f, u"Scans", 30, 0, 0, nullptr);
  set_text(f, u"M", 1, 2);
  ASSERT_EQ(get_line_count(f), 2);
  const TextLine* first = f->layout.first_line;
  EXPECT_EQ(first->last, 3);
  EXPECT_EQ(first->next->first, 4);
  EXPECT_EQ(first->ascent, small_ascent);
  EXPECT_GT(first->next->ascent, small_ascent + 8);
  EXPECT_EQ(first->next->baseline, first->baseline + first->descent + first->next->ascent);
}

}  // namespace
}  // namespace kv::ui::test
