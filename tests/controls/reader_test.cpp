// The text readers and the editor (bars made as the text outgrows the
// control, their room, scrolling by message, wheel, keys and bar, styles,
// alignment, the text handed back) and the barcode panel (entries, limits,
// content height, its bar and scrolling).
#include <string>

#include "controls_fixture.h"
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/controls/text/text_buffer.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/host/host.h"
#include "stage_cleanup.h"

namespace kv::ui::test {
namespace {

std::u16string lines(int n, int width = 6) {
  std::u16string text;
  for (int i = 0; i < n; ++i) {
    std::u16string line = u"line " + std::u16string(1, char16_t(u'A' + i % 26));
    line.resize(size_t(width), u'x');
    text += line + u"\n";
  }
  return text;
}

class ReaderTest : public ControlsTest {
 protected:
  void TearDown() override {
    remove_root_children();
    ControlsTest::TearDown();
  }
  Instance* reader(const char16_t* cls, int32_t w, int32_t h) {
    Instance* r = create(cls, root(), kX, kY, 0x4020);
    EXPECT_NE(reader_data(r), nullptr);
    msg(r, MSG_SET_SIZE, w, h);
    return r;
  }
  static intptr_t msg(Instance* r, int32_t m, intptr_t p = 0, intptr_t n = 0) { return send_message(r, r, m, p, n); }
  static intptr_t set(Instance* r, const std::u16string& text, int32_t style = 0) {
    return msg(r, READER_SET_TEXT, reinterpret_cast<intptr_t>(text.c_str()), style);
  }
  static TextField* text(Instance* r) { return text_field_of(reader_data(r)->text_object); }
  static int32_t first_line(Instance* r) {
    TextLine* l = text(r)->layout.first_visible;
    return l ? l->index : -1;
  }
  static std::pair<int32_t, int32_t> size_of(Instance* r) {
    int32_t w = 0, h = 0;
    get_text_field_size(text(r), &w, &h);
    return {w, h};
  }
  static int32_t vpos(Instance* r) { return get_scroll_pos(reader_data(r)->vbar, SCROLL_BAR_OWN); }
  static constexpr int32_t kX = 30, kY = 40;
};

TEST_F(ReaderTest, TallTextGetsOnlyAVerticalBarWhoseRoomTheFieldGivesUp) {
  const int32_t thick = scroll_bar_width();
  Instance* r = reader(u"complexReader", 700, 85);
  set(r, lines(10));
  ReaderData* d = reader_data(r);
  EXPECT_EQ(d->hbar, nullptr);
  ASSERT_NE(d->vbar, nullptr);
  EXPECT_EQ(d->has_vbar, 1);
  EXPECT_EQ(size_of(r), (std::pair{700 - thick, 85}));
  EXPECT_EQ(thick, 16);  // the installed skin's thickness
  ScrollBar* bar = scroll_bar_record(d->vbar);
  EXPECT_EQ(bar->max, get_line_count(text(r)) - 1);
  EXPECT_EQ(bar->page, visible_line_count(text(r)));
  EXPECT_EQ(bar->height, 85);
  int32_t x = 0;
  get_position(d->vbar, &x, nullptr);
  EXPECT_EQ(x, 700 - thick);
  // The text shrinks back: the bar goes.
  set(r, u"one line");
  EXPECT_EQ(d->vbar, nullptr);
  EXPECT_EQ(size_of(r), (std::pair{700, 85}));
}

TEST_F(ReaderTest, WideAndTallTextGetsBothBarsEachShorterByTheOther) {
  Instance* r = reader(u"complexReader", 300, 100);
  set(r, lines(20, 80));  // 80 characters of 7 px
  ReaderData* d = reader_data(r);
  ASSERT_NE(d->hbar, nullptr);
  ASSERT_NE(d->vbar, nullptr);
  EXPECT_EQ(size_of(r), (std::pair{284, 84}));
  EXPECT_EQ(scroll_bar_record(d->hbar)->width, 284);
  EXPECT_EQ(scroll_bar_record(d->vbar)->height, 84);
  int32_t tw = 0, th = 0;
  get_content_size(text(r), &tw, &th);
  EXPECT_EQ(scroll_bar_record(d->hbar)->max, tw - 1);
  // The bars keep their positions through a new layout.
  msg(r, MSG_HSCROLL, SCROLL_LINE_DOWN, reinterpret_cast<intptr_t>(d->hbar));
  msg(r, MSG_VSCROLL, SCROLL_PAGE_DOWN, reinterpret_cast<intptr_t>(d->vbar));
  EXPECT_EQ(get_scroll_pos(d->hbar, SCROLL_BAR_OWN), 10);
  EXPECT_EQ(text(r)->layout.x_scroll, 10);
  const int32_t page = scroll_bar_record(d->vbar)->page;
  EXPECT_EQ(vpos(r), page);
  EXPECT_EQ(first_line(r), page);
  msg(r, READER_ADD_TEXT, reinterpret_cast<intptr_t>(u"more\n"), 0);
  EXPECT_EQ(get_scroll_pos(d->hbar, SCROLL_BAR_OWN), 10);
  EXPECT_EQ(vpos(r), page);
  // A drag of the thumb moves the text by the difference.
  scroll_bar_record(d->vbar)->track_pos = 2;
  msg(r, MSG_VSCROLL, SCROLL_THUMB_TRACK, reinterpret_cast<intptr_t>(d->vbar));
  EXPECT_EQ(vpos(r), 2);
  EXPECT_EQ(first_line(r), 2);
}

TEST_F(ReaderTest, ScrollMessagesMoveTextAndBarAndANewTextStartsAtTheTop) {
  Instance* r = reader(u"complexReader", 700, 85);
  set(r, lines(12));
  msg(r, READER_SCROLL_BOTTOM);
  const int32_t bottom = first_line(r);
  EXPECT_GT(bottom, 0);
  EXPECT_EQ(vpos(r), bottom);
  msg(r, MSG_VSCROLL, SCROLL_LINE_DOWN, reinterpret_cast<intptr_t>(reader_data(r)->vbar));  // at the end already
  EXPECT_EQ(first_line(r), bottom);
  EXPECT_EQ(vpos(r), bottom);
  set(r, lines(11));
  EXPECT_EQ(first_line(r), 0);
  EXPECT_EQ(vpos(r), 0);
  // The status log: appended lines, then to the end.
  msg(r, READER_ADD_TEXT, reinterpret_cast<intptr_t>(u"Finish.\n"), kReaderBold);
  // Appending lays out from the last line on, keeping the lines before it
  // (the log grows by a line per status: a layout of the whole text each
  // time made every line slower than the one before).
  ASSERT_NE(text(r)->layout.kept, nullptr);
  EXPECT_EQ(text(r)->layout.kept->index, 9);  // "line K" was laid out again
  EXPECT_EQ(get_line_count(text(r)), 12);
  const char16_t* chars = nullptr;
  int32_t count = 0;
  get_text(text(r), &chars, &count);
  EXPECT_EQ(std::u16string(chars, size_t(count)), lines(11) + u"Finish.\n");
  EXPECT_EQ(text(r)->layout.last_line->first, count - 8);
  msg(r, READER_SCROLL_BOTTOM);
  EXPECT_EQ(vpos(r), first_line(r));
  msg(r, READER_SCROLL_TOP);
  EXPECT_EQ(vpos(r), 0);
  EXPECT_EQ(first_line(r), 0);
}

// The status log breaks its lines to its width: a long cause after a
// heading on the same line wraps between words beside the vertical bar, no
// sideways bar is needed, and the log still scrolls to its newest line.
TEST_F(ReaderTest, ALogThatBreaksItsLinesNeedsNoSidewaysBar) {
  const int32_t width = 700 - scroll_bar_width();
  Instance* r = reader(u"complexReader", 700, 85);
  msg(r, READER_BREAK_LINES, 1);
  const std::u16string advice =
      u"Please ensure scanner is properly connected and \"Host Link\" bar code has been scanned.\r\nCOM7 "
      u"(/dev/ttyACM2) belongs to the group dialout, which you are not in: join it with \"sudo usermod -aG "
      u"dialout alice\", then log out and in again.";
  msg(r, READER_ADD_TEXT, reinterpret_cast<intptr_t>(u"Connecting ...\n"), kReaderBold);
  msg(r, READER_ADD_TEXT, reinterpret_cast<intptr_t>(lines(3).c_str()), kReaderRegular);
  msg(r, READER_ADD_TEXT, reinterpret_cast<intptr_t>(u"Error : "), kReaderBold);
  msg(r, READER_ADD_TEXT, reinterpret_cast<intptr_t>((advice + u"\n").c_str()), kReaderRegular);
  msg(r, READER_SCROLL_BOTTOM);
  ReaderData* d = reader_data(r);
  EXPECT_EQ(d->hbar, nullptr);
  ASSERT_NE(d->vbar, nullptr);
  TextLayout& L = text(r)->layout;
  EXPECT_LE(L.max_line_width, width);
  EXPECT_GT(L.line_count, 6);  // six lines as given: the cause's line took more
  // Only blanks became line feeds: the words are all there, in order.
  const char16_t* chars = nullptr;
  int32_t count = 0;
  get_text(text(r), &chars, &count);
  std::u16string stored(chars, size_t(count)), want = u"Connecting ...\n" + lines(3) + u"Error : " + advice + u"\n";
  std::erase(want, u'\r');
  for (char16_t& c : stored) {
    if (c == u'\n') c = u' ';
  }
  for (char16_t& c : want) {
    if (c == u'\n') c = u' ';
  }
  EXPECT_EQ(stored, want);
  // The heading keeps the cause's first words beside it.
  const TextLine* error = L.first_line->next->next->next->next;
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(std::u16string(chars + error->first, 8), u"Error : ");
  EXPECT_GT(error->last - error->first, 20);
  // Scrolled to the end: the advice's end is in view.
  EXPECT_EQ(L.last_visible, L.last_line);
  EXPECT_EQ(vpos(r), first_line(r));
}

TEST_F(ReaderTest, WheelStepsAndArrowKeysScrollOneLineWhileABarExists) {
  Instance* r = reader(u"complexReader", 700, 85);
  set(r, u"short");
  click(kX + 20, kY + 10);  // the reader takes the focus
  key(kv::host::kKeyDown);  // no bar: nothing
  EXPECT_EQ(first_line(r), 0);
  set(r, lines(12));
  ASSERT_NE(reader_data(r)->vbar, nullptr);
  struct Step {
    int32_t wheel;  // 0: the Down key
    int32_t line;
  } steps[] = {{-0x780000, 1}, {int32_t(0xFFFF0000), 2}, {0x8000, 2}, {0x10000, 1}, {0x780000, 0}, {0, 1}};
  for (const Step& s : steps) {
    if (s.wheel)
      send(kv::host::kEventWheel, s.wheel, (kY + 10) << 16 | (kX + 20));
    else
      key(kv::host::kKeyDown);
    EXPECT_EQ(first_line(r), s.line) << std::hex << s.wheel;
    EXPECT_EQ(vpos(r), s.line);
  }
  key(kv::host::kKeyUp);
  EXPECT_EQ(first_line(r), 0);
  key(kv::host::kKeyRight);  // no horizontal bar: nothing
  EXPECT_EQ(text(r)->layout.x_scroll, 0);
}

TEST_F(ReaderTest, StylesAlignmentAndTheTextHandedBack) {
  Instance* r = reader(u"complexReaderBlue", 575, 300);
  ReaderData* d = reader_data(r);
  ASSERT_EQ(d->styles.count, 4);
  TextField* f = text(r);
  const int32_t* styles = static_cast<const int32_t*>(d->styles.data);
  const TextStyle* bold = style_at(&f->buffer, styles[kReaderBold]);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->bold, 1);
  EXPECT_EQ(bold->italic, 0);
  EXPECT_EQ(rgb(bold->colour), 0x073F8Du);  // the class's blue
  EXPECT_EQ(style_at(&f->buffer, styles[kReaderBoldItalic])->italic, 1);

  msg(r, READER_NO_BACKGROUND, 1);
  msg(r, READER_ADD_TEXT, reinterpret_cast<intptr_t>(u"Heading"), kReaderBold);
  EXPECT_EQ(current_style(f), styles[kReaderBold]);
  msg(r, READER_ADD_TEXT, reinterpret_cast<intptr_t>(u"\n"), 9);  // outside the table: unchanged
  EXPECT_EQ(current_style(f), styles[kReaderBold]);
  msg(r, READER_ADD_TEXT, reinterpret_cast<intptr_t>(u"  - Name\t : value\r\n"), kReaderRegular);
  msg(r, READER_ALIGN_ON_CHAR, 270, u':');
  EXPECT_EQ(f->layout.column_x, 270);
  EXPECT_EQ(f->layout.column_char, u':');

  const char16_t* chars = nullptr;
  int32_t length = 0;
  msg(r, READER_GET_TEXT, reinterpret_cast<intptr_t>(&chars), reinterpret_cast<intptr_t>(&length));
  // Tabs became four blanks and the carriage return went.
  EXPECT_EQ(std::u16string(chars, size_t(length)), u"Heading\n  - Name     : value\n");
}

TEST_F(ReaderTest, TheEditorLaysOutAgainAsItsTextChanges) {
  Instance* r = reader(u"complexEditor", 200, 60);
  ReaderData* d = reader_data(r);
  EXPECT_EQ(d->editable, 1);
  click(kX + 10, kY + 10);
  EXPECT_EQ(d->focused, 1);
  type(u"a\rb\rc\rd\re\rf\r");
  EXPECT_GT(get_line_count(text(r)), 4);
  EXPECT_NE(d->vbar, nullptr);
  EXPECT_EQ(d->hbar, nullptr);
  Instance* other = create(u"complexEditor", root(), 500, 400, 0x4022);
  click(500 + 10, 400 + 10);  // the other editor takes the focus
  EXPECT_EQ(d->focused, 0);
  EXPECT_EQ(reader_data(other)->focused, 1);
}

class BarcodePanelTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    panel = create(u"barcodepanel", root(), 10, 10, 0x4021);
    ASSERT_NE(barcode_panel_data(panel), nullptr);
  }
  void TearDown() override {
    remove_root_children();
    ControlsTest::TearDown();
  }
  intptr_t msg(int32_t m, intptr_t p = 0, intptr_t n = 0) { return send_message(panel, panel, m, p, n); }
  void entry(const char* program, const char16_t* caption) {
    msg(BARCODE_ADD_ENTRY, reinterpret_cast<intptr_t>(program), reinterpret_cast<intptr_t>(caption));
  }
  void scroll(int32_t code) { msg(MSG_VSCROLL, code, reinterpret_cast<intptr_t>(barcode_panel_data(panel)->scroll_bar)); }
  Instance* panel = nullptr;
};

TEST_F(BarcodePanelTest, TwoProgrammingEntriesGiveContentHeightAndBarRange) {
  BarcodePanelData* d = barcode_panel_data(panel);
  msg(BARCODE_ADD_CAPTION, reinterpret_cast<intptr_t>(u"Modified"));
  entry("@PRG1", u"Beep on");
  entry("@PRG2", u"Beep off");
  EXPECT_EQ(msg(BARCODE_GET_COUNT), 3);
  EXPECT_EQ(d->content_height, 180);
  EXPECT_EQ(d->scroll_bar, nullptr);  // made by the next redraw
  create_instance(find_control_class(u"normalSprite"), panel, 0, 0, kCreateVisible, 500);
  create_instance(find_control_class(u"normalSprite"), panel, 0, 0, kCreateVisible, 501);
  msg(BARCODE_REDRAW);
  ASSERT_NE(d->scroll_bar, nullptr);
  EXPECT_EQ(find_child(panel, 500), nullptr);
  EXPECT_EQ(find_child(panel, 501), nullptr);
  int32_t lo = -1, hi = -1;
  get_scroll_range(d->scroll_bar, SCROLL_BAR_OWN, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 180);
  entry("@PRG3", u"x");
  get_scroll_range(d->scroll_bar, SCROLL_BAR_OWN, &lo, &hi);
  EXPECT_EQ(hi, 265);
  const auto* entries = reinterpret_cast<const BarcodePanelEntry*>(msg(BARCODE_GET_ENTRIES));
  EXPECT_EQ(std::u16string(entries[0].caption), u"Modified");
  EXPECT_EQ(std::string(entries[1].programming.program), "@PRG1");
  EXPECT_EQ(std::u16string(entries[2].programming.caption), u"Beep off");
  // The background, and the bar at the right edge.
  frame();
  EXPECT_EQ(pixel(10 + 100, 10 + 100), 0xF0F0F0u);
}

TEST_F(BarcodePanelTest, ScrollingStopsAtTheEndsAndNeverBelowZero) {
  BarcodePanelData* d = barcode_panel_data(panel);
  msg(MSG_SET_SIZE, 400, 100);  // as the application sizes it, before the bar exists
  entry("@A", u"a");
  scroll(SCROLL_LINE_DOWN);  // 95 of content in 100: nowhere to go
  EXPECT_EQ(d->scroll_pos, 0);
  scroll(SCROLL_PAGE_DOWN);
  EXPECT_EQ(d->scroll_pos, 0);
  ASSERT_NE(d->scroll_bar, nullptr);  // made by the redraw, its page the height
  entry("@B", u"b");
  struct Step {
    int32_t code, pos;
  } steps[] = {{SCROLL_LINE_DOWN, 53}, {SCROLL_LINE_DOWN, 80}, {SCROLL_LINE_UP, 27},
               {SCROLL_LINE_UP, 0},    {SCROLL_PAGE_DOWN, 80}, {SCROLL_PAGE_UP, 0}};
  for (const Step& s : steps) {
    scroll(s.code);
    EXPECT_EQ(d->scroll_pos, s.pos) << s.code;
    EXPECT_EQ(get_scroll_pos(d->scroll_bar, SCROLL_BAR_OWN), s.pos);
  }
}

TEST_F(BarcodePanelTest, FieldsAreCutEntriesBoundedAndIncompleteMessagesIgnored) {
  BarcodePanelData* d = barcode_panel_data(panel);
  const std::string program(100, 'P');
  const std::u16string caption(300, u'c');
  entry(program.c_str(), caption.c_str());
  msg(BARCODE_ADD_CAPTION, reinterpret_cast<intptr_t>(caption.c_str()));
  EXPECT_EQ(std::string(d->entries[0].programming.program).size(), 63u);
  EXPECT_EQ(std::u16string(d->entries[0].programming.caption).size(), 223u);
  EXPECT_EQ(std::u16string(d->entries[1].caption).size(), 255u);
  msg(BARCODE_ADD_ENTRY, reinterpret_cast<intptr_t>("@X"), 0);  // no caption
  msg(BARCODE_ADD_ENTRY, 0, reinterpret_cast<intptr_t>(u"x"));  // no programming string
  msg(BARCODE_ADD_CAPTION, 0);
  EXPECT_EQ(d->count, 2);
  EXPECT_EQ(d->content_height, 95);
  for (int i = d->count; i < kBarcodeEntries; ++i) msg(BARCODE_ADD_CAPTION, reinterpret_cast<intptr_t>(u"c"));
  EXPECT_EQ(d->count, kBarcodeEntries);
  entry("@Y", u"y");  // entry 501
  msg(BARCODE_ADD_CAPTION, reinterpret_cast<intptr_t>(u"z"));
  EXPECT_EQ(d->count, kBarcodeEntries);
  EXPECT_EQ(d->content_height, 95);
}

}  // namespace
}  // namespace kv::ui::test
