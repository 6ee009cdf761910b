// The styled text buffer: insertion modes and limits, styles and their
// companions, the run list (also against a per-character model under random
// edits), selection and deletion bounds, the caret index and the password
// shadow.
#include <random>

#include "controls_fixture.h"
#include "libplenzo/controls/text/text_buffer.h"

namespace kv::ui::test {
namespace {

// One character's style index and selection mark, as the run list describes it; compared as a
// whole so a per-character model can be matched against looks().
struct Look {
  int32_t style, mark;
  bool operator==(const Look&) const = default;
};

// Each test works on a bare TextBuffer that is set up before it and freed in TearDown ahead of the
// base fixture, because the buffer's arrays live on the C heap.
class TextBufferTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    text_buffer_init(&b);
  }
  void TearDown() override {
    text_buffer_free(&b);
    ControlsTest::TearDown();
  }
  // The length is passed explicitly, so views need not be terminated and an empty view stores
  // nothing.
  int32_t insert(std::u16string_view text, int32_t mode) {
    return text_buffer_insert(&b, text.data(), static_cast<int32_t>(text.size()), mode);
  }
  // Goes through get_buffer_text, which in the password test yields the real letters while b.chars
  // holds stars; shown() reads b.chars directly.
  std::u16string text() const {
    const char16_t* chars = nullptr;
    int32_t n = 0;
    get_buffer_text(&b, &chars, &n);
    return std::u16string(chars, size_t(n));
  }
  std::u16string shown() const { return std::u16string(b.chars, size_t(b.length)); }
  // {mark, first, last, style} of every run.
  std::vector<std::vector<int32_t>> runs() const {
    std::vector<std::vector<int32_t>> out;
    for (const TextRun* r = b.runs; r; r = r->next) out.push_back({r->mark, r->first, r->last, r->style});
    return out;
  }
  // The runs as one look per character; fails on gaps, overlaps or equal neighbours.
  std::vector<Look> looks() const {
    std::vector<Look> out;
    const TextRun* prev = nullptr;
    for (const TextRun* r = b.runs; r; r = r->next) {
      EXPECT_EQ(r->first, static_cast<int32_t>(out.size()));
      EXPECT_LE(r->first, r->last);
      if (prev) {
        EXPECT_FALSE(prev->style == r->style && prev->mark == r->mark) << "equal neighbours at " << r->first;
      }
      for (int32_t i = r->first; i <= r->last; ++i) out.push_back({r->style, r->mark});
      prev = r;
    }
    EXPECT_EQ(static_cast<int32_t>(out.size()), b.length);
    return out;
  }
  TextBuffer b{};
};

TEST_F(TextBufferTest, ANewBufferAndTwoAppendedLetters) {
  // A fresh buffer starts with one style and no runs. Its empty selection is start -1 and end -2,
  // so the end lies before the start.
  ASSERT_EQ(style_count(&b), 1);
  EXPECT_EQ(std::u16string(style_at(&b, 0)->face), u"Scans");
  EXPECT_EQ(style_at(&b, 0)->size, 12);
  EXPECT_EQ(style_at(&b, 0)->ascent, 10);  // measured through the render front end (the fake font)
  EXPECT_EQ(style_at(&b, 0)->descent, 3);
  EXPECT_EQ(rgb(style_at(&b, 0)->colour), 0u);
  EXPECT_EQ(b.runs, nullptr);
  EXPECT_EQ(b.caret, -1);
  EXPECT_EQ(b.capacity, 64);
  EXPECT_EQ(b.max_length, 2147483647);
  EXPECT_EQ(b.sel_start, -1);
  EXPECT_EQ(b.sel_end, -2);

  // The caret names the character it follows, so after "ab" it is 1, and -1 means before the first
  // character.
  EXPECT_EQ(insert(u"ab", kInsertAppend), 2);
  EXPECT_EQ(runs(), (std::vector<std::vector<int32_t>>{{0, 0, 1, 0}}));
  EXPECT_EQ(b.caret, 1);
}

TEST_F(TextBufferTest, InsertionModes) {
  struct Case {
    int32_t mode;
    std::u16string_view text;
    int32_t caret_before;
    int32_t stored;
    std::u16string_view after;
    int32_t caret_after;
  };
  // Each case starts from "abc" with the caret where given.
  const Case cases[] = {
      {kInsertAtStart, u"xy", 2, 2, u"xyabc", 1},   {kInsertAtCaret, u"xy", 0, 2, u"axybc", 2},
      {kInsertAtCaret, u"xy", -1, 2, u"xyabc", 1},  {kInsertAppend, u"xy", 0, 2, u"abcxy", 4},
      {kInsertReplace, u"xy", 1, 2, u"xy", 1},      {kInsertReplace, u"", 1, 0, u"", -1},
      {kInsertAtStart, u"", 1, 0, u"abc", 1},       {kInsertAtCaret, u"", 1, 0, u"abc", 1},
      {4, u"xy", 1, 0, u"abc", 1},                  {-1, u"xy", 1, 0, u"abc", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " caret " << c.caret_before);
    text_buffer_clear(&b);
    insert(u"abc", kInsertReplace);
    // The caret is set on the struct directly so each case controls where kInsertAtCaret lands.
    b.caret = c.caret_before;
    EXPECT_EQ(insert(c.text, c.mode), c.stored);
    EXPECT_EQ(text(), c.after);
    EXPECT_EQ(b.caret, c.caret_after);
    // An empty buffer must drop its run list entirely, not keep an empty run.
    if (b.length == 0) {
      EXPECT_EQ(b.runs, nullptr);
    }
  }
}

TEST_F(TextBufferTest, TheMaximumLengthBoundsWhatIsStored) {
  set_max_length(&b, 5);
  insert(u"abc", kInsertAppend);
  // Only 5 - 3 = 2 of "defg" fit, and the return value reports that count.
  EXPECT_EQ(insert(u"defg", kInsertAppend), 2);
  EXPECT_EQ(text(), u"abcde");
  EXPECT_EQ(insert(u"x", kInsertAtCaret), 0);  // full: nothing changes
  EXPECT_EQ(text(), u"abcde");
  EXPECT_EQ(insert(u"1234567", kInsertReplace), 5);
  EXPECT_EQ(text(), u"12345");

  // Lowered below the length: text, runs, caret and selection are cut with it.
  set_max_length(&b, 100);
  text_buffer_clear(&b);
  insert(u"abcdefgh", kInsertAppend);
  set_selection(&b, 2, 6);
  // Cutting "abcdefgh" to 4 keeps "abcd", pulls the caret onto the last character (3) and shrinks
  // the selection 2..6 to 2..3.
  set_max_length(&b, 4);
  EXPECT_EQ(b.length, 4);
  EXPECT_EQ(b.caret, 3);
  EXPECT_EQ(b.sel_start, 2);
  EXPECT_EQ(b.sel_end, 3);
  // Called only for the run-list checks it makes.
  looks();
  set_selection(&b, 6, 7);  // past the end: no selection
  EXPECT_EQ(b.sel_start, -1);
}

// A full array of 64 still has one spare unit at index capacity; the 65th character grows it to
// 80, 80 characters fit, and the 81st grows it to 96.
TEST_F(TextBufferTest, TheArrayGrowsInSixteensAndKeepsASpareUnit) {
  const std::u16string sixty_four(64, u'x');
  insert(sixty_four, kInsertAppend);
  EXPECT_EQ(b.capacity, 64);
  b.chars[b.capacity] = 0;  // the spare unit of a full array (ASan checks it is there)
  insert(u"y", kInsertAppend);
  EXPECT_EQ(b.capacity, 80);
  insert(std::u16string(15, u'z'), kInsertAppend);
  EXPECT_EQ(b.capacity, 80);
  b.chars[b.capacity] = 0;
  insert(u"!", kInsertAppend);
  EXPECT_EQ(b.capacity, 96);
}

TEST_F(FreeTypeControlsTest, AnAliasedFaceGetsACompanionOfEqualMetrics) {
  TextBuffer b{};
  text_buffer_init(&b);
  const Rgba blue{0, 0, 255, 255};
  // Returns 2 because the companion style takes index 1 before the requested style.
  EXPECT_EQ(add_style(&b, u"arial", 12, 0, 0, &blue), 2);
  ASSERT_EQ(style_count(&b), 3);
  const TextStyle* companion = style_at(&b, 1);
  const TextStyle* main = style_at(&b, 2);
  EXPECT_EQ(std::u16string(main->face), u"arial");
  EXPECT_EQ(std::u16string(companion->face), u"\u51BC\u6781");
  EXPECT_EQ(main->has_companion, 1);
  EXPECT_EQ(main->companion, 1);
  EXPECT_EQ(companion->has_companion, 0);
  EXPECT_EQ(companion->companion, -1);
  EXPECT_EQ(main->ascent, companion->ascent);
  EXPECT_EQ(main->descent, companion->descent);
  EXPECT_GT(main->ascent, 8);
  EXPECT_EQ(rgb(companion->colour), 0x0000FFu);
  EXPECT_EQ(b.current_style, 2);
  // The default face "Scans" resolves to a real font (Liberation Sans).
  EXPECT_GT(style_at(&b, 0)->ascent, 8);
  EXPECT_GT(style_at(&b, 0)->descent, 1);

  // Latin letters in the style, the CJK character in its companion.
  const std::u16string mixed = u"a\u00E9\u4E2Db";
  // 'a' and 'é' (below 256) stay in style 2, the CJK character at index 2 goes to companion style
  // 1, and 'b' returns to style 2, giving three runs.
  text_buffer_insert(&b, mixed.data(), 4, kInsertAppend);
  std::vector<std::vector<int32_t>> runs;
  for (const TextRun* r = b.runs; r; r = r->next) runs.push_back({r->mark, r->first, r->last, r->style});
  EXPECT_EQ(runs, (std::vector<std::vector<int32_t>>{{0, 0, 1, 2}, {0, 2, 2, 1}, {0, 3, 3, 2}}));

  // A face without an alias unlinks the style; its old companion stays in the table.
  change_style(&b, u"Scans", -1, -1, 1, nullptr);
  EXPECT_EQ(style_at(&b, 2)->has_companion, 0);
  EXPECT_EQ(style_at(&b, 2)->bold, 1);
  EXPECT_EQ(rgb(style_at(&b, 2)->colour), 0x0000FFu);  // no colour given: kept
  EXPECT_EQ(style_count(&b), 3);
  // Freed here because this fixture is not TextBufferTest and has no TearDown for it.
  text_buffer_free(&b);
}

TEST_F(TextBufferTest, FacesAreCutAt31Units) {
  const std::u16string long_face(40, u'F');
  const int32_t i = add_style(&b, long_face.c_str(), 14, 1, 0, nullptr);
  EXPECT_EQ(std::u16string(style_at(&b, i)->face), long_face.substr(0, 31));
  EXPECT_EQ(style_at(&b, i)->italic, 1);
  EXPECT_EQ(style_at(&b, i)->size, 14);
  // An index beyond the style table leaves the current style as it was.
  select_style(&b, 99);  // out of the table: ignored
  EXPECT_EQ(b.current_style, i);
  select_style(&b, 0);
  EXPECT_EQ(b.current_style, 0);
}

TEST_F(TextBufferTest, SelectionsMarkWithoutRestylingAndStayInsideTheText) {
  insert(u"ab", kInsertAppend);
  // Adding a style makes it current, so "cd" is stored in style 1.
  add_style(&b, u"Scans", 20, 0, 1, nullptr);  // style 1
  insert(u"cd", kInsertAppend);
  set_selection(&b, 1, 2);
  // Selecting 1..2 sets the mark on those characters but keeps their styles, splitting two runs
  // into four.
  EXPECT_EQ(looks(), (std::vector<Look>{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  clear_selection(&b);
  EXPECT_EQ(looks(), (std::vector<Look>{{0, 0}, {0, 0}, {1, 0}, {1, 0}}));
  EXPECT_EQ(runs().size(), 2u);

  // An end past the text stops at the last character; swapped ends are put in order.
  set_selection(&b, 2, 50);
  EXPECT_EQ(b.sel_start, 2);
  EXPECT_EQ(b.sel_end, 3);
  set_selection(&b, 50, 1);
  EXPECT_EQ(b.sel_start, 1);
  EXPECT_EQ(b.sel_end, 3);
  char16_t out[8] = {};
  // Returns the number of units copied, bounded by the room given: 3 with room 8, 2 with room 2, 0
  // with room 0.
  EXPECT_EQ(copy_selected_chars(&b, out, 8), 3);
  EXPECT_EQ(std::u16string(out), u"bcd");
  EXPECT_EQ(copy_selected_chars(&b, out, 2), 2);
  EXPECT_EQ(copy_selected_chars(&b, out, 0), 0);
  set_selection(&b, 4, 9);  // a start at the end: no selection
  EXPECT_EQ(b.sel_start, -1);
  EXPECT_EQ(b.sel_end, -2);
  EXPECT_EQ(copy_selected_chars(&b, out, 8), 0);
  set_selection(&b, -1, -1);
  EXPECT_FALSE(has_selection(&b));

  // Deletion is held to the text as well.
  text_buffer_delete(&b, 3, 40);
  EXPECT_EQ(text(), u"abc");
  text_buffer_delete(&b, -5, 0);
  EXPECT_EQ(text(), u"bc");
  text_buffer_delete(&b, 7, 9);
  EXPECT_EQ(text(), u"bc");
  looks();
}

TEST_F(TextBufferTest, TheCaretIndexStaysInTheText) {
  // An empty buffer yields -1 whatever is asked; with "abcd" every result stays in -1..3, e.g. 99
  // becomes 3 and -9 becomes -1.
  EXPECT_EQ(move_caret_index(&b, 0, 2), -1);
  EXPECT_EQ(move_caret_index(&b, 5, 0), -1);
  insert(u"abcd", kInsertAppend);
  EXPECT_EQ(move_caret_index(&b, 0, 2), 3);
  EXPECT_EQ(move_caret_index(&b, -2, 1), 1);
  EXPECT_EQ(move_caret_index(&b, -9, 1), -1);
  EXPECT_EQ(move_caret_index(&b, 99, 0), 3);
  EXPECT_EQ(move_caret_index(&b, -1, 2), 2);
}

TEST_F(TextBufferTest, APasswordBufferShowsStarsAndKeepsTheLetters) {
  for (int32_t mode : {kInsertAtStart, kInsertAtCaret, kInsertAppend, kInsertReplace}) {
    text_buffer_clear(&b);
    // Set on the struct after the clear, with the shadow count reset, so every mode starts from an
    // empty password buffer.
    b.password = 1;
    b.shadow.count = 0;
    EXPECT_EQ(insert(u"pqr", mode), 3);
    EXPECT_EQ(shown(), u"***") << mode;
    EXPECT_EQ(text(), u"pqr") << mode;
  }
  // A caret of 0 places 'X' after 'p', so the shadow must take the same position as the stars.
  b.caret = 0;
  insert(u"X", kInsertAtCaret);
  EXPECT_EQ(text(), u"pXqr");
  text_buffer_delete(&b, 2, 2);
  EXPECT_EQ(text(), u"pXr");
  EXPECT_EQ(shown(), u"***");
  set_selection(&b, 0, 1);
  char16_t out[4] = {};
  // Copying a selection in a password buffer yields the real letters, not the stars.
  EXPECT_EQ(copy_selected_chars(&b, out, 4), 2);
  EXPECT_EQ(std::u16string(out, 2), u"pX");
  text_buffer_password_off(&b);
  EXPECT_EQ(shown(), u"pXr");
  text_buffer_password_on(&b);
  EXPECT_EQ(shown(), u"***");
  EXPECT_EQ(text(), u"pXr");
}

// The run list against one (style, mark) per character under random edits.
TEST_F(TextBufferTest, RunsFollowAPerCharacterModelUnderRandomEdits) {
  // "arial" brings companion 1 and main style 2; "Scans" adds style 3, which has no companion.
  add_style(&b, u"arial", 12, 0, 0, nullptr);  // 1 (companion) and 2
  add_style(&b, u"Scans", 16, 1, 0, nullptr);  // 3
  // Mirrors the table just built: only style 2 sends characters of 256 and above to companion 1,
  // as the previous test showed for CJK.
  const int32_t companion_of[4] = {-1, -1, 1, -1};
  // A fixed seed makes every failing step reproducible.
  std::mt19937 rng(20240611);
  std::vector<Look> model;
  std::vector<char16_t> chars;
  auto style_for = [&](char16_t ch, int32_t style) {
    return companion_of[style] >= 0 && ch >= 256 ? companion_of[style] : style;
  };
  auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % uint32_t(n)); };
  const char16_t alphabet[] = u"ab \u00E9\u4E2D\u3042\n";
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const int32_t op = pick(10);
    if (op < 4) {
      select_style(&b, pick(4));
      const int32_t style = b.current_style;
      std::u16string t;
      for (int32_t k = pick(6); k >= 0; --k) t.push_back(alphabet[pick(7)]);
      int32_t mode = pick(4);
      // Past 200 characters every insertion replaces, keeping the text and each step's full
      // comparison short.
      if (model.size() > 200 && mode != kInsertReplace) mode = kInsertReplace;
      const int32_t caret = b.caret;
      // The selection is cleared first so the model can treat every character as unmarked before
      // the insertion.
      clear_selection(&b);
      for (Look& l : model) l.mark = 0;
      const int32_t n = insert(t, mode);
      ASSERT_EQ(n, static_cast<int32_t>(t.size()));
      // At the caret means after the caret's character: caret 2 inserts at index 3, and caret -1
      // at index 0.
      size_t at = mode == kInsertAtStart ? 0 : mode == kInsertAtCaret ? size_t(caret + 1)
                  : mode == kInsertAppend ? model.size() : 0;
      if (mode == kInsertReplace) {
        model.clear();
        chars.clear();
      }
      for (size_t i = 0; i < t.size(); ++i) {
        model.insert(model.begin() + long(at + i), Look{style_for(t[i], style), 0});
        chars.insert(chars.begin() + long(at + i), t[i]);
      }
    } else if (op < 6 && !model.empty()) {
      // Ends range over -1..size, one past each end, so the clamping is exercised; the model then
      // swaps and clamps the same way.
      int32_t a = pick(int32_t(model.size()) + 2) - 1, c = pick(int32_t(model.size()) + 2) - 1;
      clear_selection(&b);
      for (Look& l : model) l.mark = 0;
      text_buffer_delete(&b, a, c);
      if (c < a) std::swap(a, c);
      a = std::max(a, 0);
      c = std::min(c, int32_t(model.size()) - 1);
      if (a <= c) {
        model.erase(model.begin() + a, model.begin() + c + 1);
        chars.erase(chars.begin() + a, chars.begin() + c + 1);
      }
      // After a deletion the caret may point past the text, so it is pulled back onto the last
      // character.
      b.caret = std::min(b.caret, b.length - 1);
    } else if (op < 8) {
      const int32_t len = int32_t(model.size());
      int32_t a = pick(len + 3) - 1, c = pick(len + 3) - 1;
      // The old selection's marks are removed from the model before the new one is set, since
      // set_selection may move or drop it.
      if (has_selection(&b))
        for (int32_t i = b.sel_start; i <= b.sel_end; ++i) model[size_t(i)].mark = 0;
      set_selection(&b, a, c);
      if (has_selection(&b))
        for (int32_t i = b.sel_start; i <= b.sel_end; ++i) model[size_t(i)].mark = 1;
    } else if (op < 9) {
      if (has_selection(&b)) {
        // The model gives the selected characters the new style, resolved to its companion for
        // characters of 256 and above, and keeps them marked.
        select_style(&b, pick(4));
        for (int32_t i = b.sel_start; i <= b.sel_end; ++i)
          model[size_t(i)] = Look{style_for(chars[size_t(i)], b.current_style), 1};
        mark_selection(&b);
      }
    } else {
      if (has_selection(&b))
        for (int32_t i = b.sel_start; i <= b.sel_end; ++i) model[size_t(i)].mark = 0;
      clear_selection(&b);
    }
    ASSERT_EQ(shown(), std::u16string(chars.begin(), chars.end()));
    ASSERT_EQ(looks(), model);
    // Stops at the first failing step instead of repeating the failure for the remaining steps.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace kv::ui::test
