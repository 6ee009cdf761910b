// "assicInputPlug": OK reading display text up to max_bytes with both
// notifications, the error texts of an empty OK, Cancel, the filter of the
// edit, the key panels (tokens, the keyboard ESC, tips) and the accordion,
// and a control that outlives its dialog or is removed with it open.
#include <cstring>
#include <string>

#include "controls_fixture.h"
#include "libplenzo/controls/asciiinput/ascii_input.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "stage_cleanup.h"

namespace kv::ui::test {
namespace {

constexpr int32_t kInputX = 100, kInputY = 60;  // the control, and so its dialog

class AsciiInputTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    control = create(u"assicInputPlug", root(), kInputX, kInputY, 0x4010);
    ASSERT_NE(data(), nullptr);
    record(control, NT_SELECTED);
    record(control, NT_PRESSED);
    record(control, NT_SELECTING);
    // What the notifications point at lives until the next OK: copy it as it comes.
    add_listener(control, control, NT_SELECTED, &copy_bytes);
    add_listener(control, control, NT_PRESSED, &copy_chars);
    g_bytes.clear();
    g_chars.clear();
    msg(ASCII_INPUT_SHOW);
  }
  void TearDown() override {
    remove_root_children();
    ControlsTest::TearDown();
  }
  AsciiInputData* data() const { return ascii_input_data(control); }
  intptr_t msg(int32_t m, intptr_t p = 0, intptr_t n = 0) { return send_message(control, control, m, p, n); }
  void click_in_dialog(int32_t x, int32_t y) { click(kInputX + x, kInputY + y); }
  void ok() { click_in_dialog(100 + 37, 270 + 11); }
  std::u16string edit_text() const { return text_of(data()->edit_text); }

  static intptr_t copy_bytes(int32_t, Instance*, Instance*, intptr_t p, intptr_t n) {
    g_bytes.assign(reinterpret_cast<const char*>(p), n > 0 ? size_t(n) : std::strlen(reinterpret_cast<const char*>(p)));
    return 0;
  }
  static intptr_t copy_chars(int32_t, Instance*, Instance*, intptr_t p, intptr_t n) {
    const auto* c = reinterpret_cast<const char16_t*>(p);
    g_chars.assign(c, n > 0 ? size_t(n) : std::char_traits<char16_t>::length(c));
    return 0;
  }
  static inline std::string g_bytes;
  static inline std::u16string g_chars;
  Instance* control = nullptr;
};

TEST_F(AsciiInputTest, OkStopsAtMaxBytesAndReportsBytesThenTheirDisplayText) {
  msg(ASCII_INPUT_SET_MAX_BYTES, 2);
  type(u"[CR][LF]X");
  EXPECT_EQ(edit_text(), u"[CR][LF]X");
  Instance* dialog = data()->dialog;
  ok();
  ASSERT_EQ(note_numbers(), (std::vector<int32_t>{NT_SELECTED, NT_PRESSED}));
  EXPECT_EQ(notes[0].n, 2);
  EXPECT_EQ(g_bytes, "\x0D\x0A");
  EXPECT_EQ(notes[1].n, 8);
  EXPECT_EQ(g_chars, u"[CR][LF]");
  // The dialog is gone and the control forgot it: later messages do nothing.
  EXPECT_EQ(data()->dialog, nullptr);
  EXPECT_EQ(find_child(dialogs, 1), nullptr);
  EXPECT_FALSE(is_visible(control));
  (void)dialog;
  clear_notes();
  msg(ASCII_INPUT_SHOW);
  msg(ASCII_INPUT_SET_TITLE, reinterpret_cast<intptr_t>(u"T"));
  msg(ASCII_INPUT_SET_TEXT, reinterpret_cast<intptr_t>(u"[CR]"));
  msg(ASCII_INPUT_HIDE);
  frame();
  EXPECT_TRUE(notes.empty());
}

TEST_F(AsciiInputTest, TokensAndPlainCharactersKeepTheirOwnDisplayText) {
  // Unknown and over-long tokens and stray brackets give nothing and show nothing.
  msg(ASCII_INPUT_SET_TEXT, reinterpret_cast<intptr_t>(u"a][[]x[cr][300][ABCDEFGHIJ][[CR]b[ESC"));
  ok();
  EXPECT_EQ(g_bytes, "a[x,\x0D" "b");
  EXPECT_EQ(g_chars, u"a[[]x[300][[CR]b");
}

TEST_F(AsciiInputTest, AnEmptyResultReportsTheErrorTextWithNoCount) {
  for (const char16_t* text : {u"", u"[cr]"}) {
    SCOPED_TRACE(std::string(text[0] ? "unknown token" : "empty"));
    if (!data()->dialog) {
      Instance* ref = control;
      remove_instance(&ref);
      frame();
      control = create(u"assicInputPlug", root(), kInputX, kInputY, 0x4010);
      record(control, NT_SELECTED);
      record(control, NT_PRESSED);
      add_listener(control, control, NT_SELECTED, &copy_bytes);
      add_listener(control, control, NT_PRESSED, &copy_chars);
      msg(ASCII_INPUT_SHOW);
    }
    clear_notes();
    msg(ASCII_INPUT_SET_TEXT, reinterpret_cast<intptr_t>(text));
    ok();
    ASSERT_EQ(note_numbers(), (std::vector<int32_t>{NT_SELECTED, NT_PRESSED}));
    EXPECT_EQ(notes[0].n, 0);
    EXPECT_EQ(notes[1].n, 0);
    EXPECT_EQ(g_bytes, "some thing error");
    EXPECT_EQ(g_chars, u"some thing error");
  }
}

TEST_F(AsciiInputTest, NoRoomForBytesIsAnEmptyResult) {
  msg(ASCII_INPUT_SET_MAX_BYTES, 0);
  msg(ASCII_INPUT_SET_TEXT, reinterpret_cast<intptr_t>(u"AB"));
  ok();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].n, 0);
  EXPECT_EQ(g_bytes, "some thing error");
}

TEST_F(AsciiInputTest, CancelEmptiesTheEditAndRaisesSelectingClearKeepsTheDialog) {
  msg(ASCII_INPUT_SET_TEXT, reinterpret_cast<intptr_t>(u"abc"));
  click_in_dialog(263 + 37, 270 + 11);  // Clear
  EXPECT_EQ(edit_text(), u"");
  EXPECT_NE(data()->dialog, nullptr);
  EXPECT_TRUE(notes.empty());
  type(u"x");
  EXPECT_EQ(edit_text(), u"x");  // the edit has the focus again
  click_in_dialog(182 + 37, 270 + 11);  // Cancel
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (Note{NT_SELECTING, control, reinterpret_cast<intptr_t>(control), 0}));
  EXPECT_EQ(data()->dialog, nullptr);
  msg(ASCII_INPUT_SHOW);  // harmless
  frame();
}

TEST_F(AsciiInputTest, TheEditKeepsPrintableAsciiWithoutBlanks) {
  TextField* f = field(data()->edit_text);
  set_text(f, u"A B", 3, 1);  // one piece: cut at the blank
  EXPECT_EQ(edit_text(), u"A");
  type(u" ");  // a blank on its own is dropped
  type(u"\u00E9Z");
  EXPECT_EQ(edit_text(), u"AZ");
  msg(ASCII_INPUT_SET_TEXT, reinterpret_cast<intptr_t>(u"x\u20ACy"));
  EXPECT_EQ(edit_text(), u"x");
  msg(ASCII_INPUT_SET_TEXT, reinterpret_cast<intptr_t>(u""));  // an empty text is ignored
  EXPECT_EQ(edit_text(), u"x");
}

TEST_F(AsciiInputTest, TheAccordionShrinksAndGrowsTheDialog) {
  AsciiInputData* d = data();
  DialogRecord* r = dialog_record(d->dialog);
  auto pos = [](Instance* i) {
    int32_t x = 0, y = 0;
    get_position(i, &x, &y);
    return std::pair{x, y};
  };
  EXPECT_EQ(d->special.collapsed, 0);
  EXPECT_EQ(d->function.collapsed, 1);
  EXPECT_EQ(pos(d->function.panel), (std::pair{0, 200}));
  EXPECT_FALSE(is_visible(d->function.keys));

  click_in_dialog(28 + 6, 50 + 6);  // the special header closes its panel
  EXPECT_EQ(d->special.collapsed, 1);
  EXPECT_FALSE(is_visible(d->special.keys));
  EXPECT_EQ(r->width, 440);
  EXPECT_EQ(r->height, 155);
  for (Instance* b : {d->ok_button, d->cancel_button, d->clear_button}) EXPECT_EQ(pos(b).second, 115);
  EXPECT_EQ(pos(d->function.panel), (std::pair{0, 20}));

  click_in_dialog(28 + 6, 20 + 50 + 6);  // the function header opens its panel
  EXPECT_EQ(d->function.collapsed, 0);
  EXPECT_TRUE(is_visible(d->function.keys));
  EXPECT_EQ(pos(d->function.panel), (std::pair{0, 20}));
  EXPECT_EQ(r->height, 310);
  EXPECT_EQ(pos(d->ok_button), (std::pair{100, 270}));
  EXPECT_EQ(d->function.arrow->content_matrix.ty, 0);

  click_in_dialog(28 + 6, 50 + 6);  // the special panel again: the function panel closes
  EXPECT_EQ(d->special.collapsed, 0);
  EXPECT_EQ(d->function.collapsed, 1);
  EXPECT_EQ(pos(d->function.panel), (std::pair{0, 200}));
  EXPECT_NE(d->function.arrow->content_matrix.ty, 0);  // the closed arrow's row
  EXPECT_EQ(r->height, 310);
}

TEST_F(AsciiInputTest, KeysInsertTheirTokensAndTipTheirValues) {
  AsciiInputData* d = data();
  auto key_centre = [](int32_t j, int32_t panel_y) {
    const int32_t cols[7] = {35, 88, 141, 194, 247, 300, 353};
    return std::pair{kInputX + cols[j % 7] + 25, kInputY + panel_y + 80 + 32 * (j / 7) + 12};
  };
  auto [ex, ey] = key_centre(27, 0);  // serial ESC
  click(ex, ey);
  auto [cx, cy] = key_centre(13, 0);  // CR
  click(cx, cy);
  EXPECT_EQ(edit_text(), u"[ESC][CR]");

  // The last key's tip, and its highlight.
  auto [lx, ly] = key_centre(33, 0);
  move(lx, ly);
  TipData* tip = static_cast<TipData*>(get_tip_popup()->container->control_data);
  EXPECT_EQ(text_of(tip->text_object), u"ASCII Value [127]");
  EXPECT_TRUE(is_visible(d->special.highlight));
  // The highlight's middle is stretched over the key, clear of the text's
  // rows: its look shows near both ends of the key, not only by the caps.
  frame();
  const uint32_t middle = skin_pixel(0x4502, 1, 46 + 3);
  EXPECT_EQ(pixel(lx - 25 + 8, ly - 12 + 3), middle);
  EXPECT_EQ(pixel(lx + 25 - 8, ly - 12 + 3), middle);
  move(5, 5);
  EXPECT_FALSE(is_visible(d->special.highlight));

  // The function panel: its ESC stands for 0x06 and so inserts [6], which
  // reads back as 0x06 (the name [ESC] would give 0x1B).
  click_in_dialog(28 + 6, 200 + 50 + 6);
  ASSERT_EQ(d->function.collapsed, 0);
  send_message(control, d->edit, 1 /* TEXTEDIT_SET_TEXT */, reinterpret_cast<intptr_t>(u""), 0);
  auto [fx, fy] = key_centre(6, 20);
  click(fx, fy);
  auto [nx, ny] = key_centre(13, 20);
  click(nx, ny);
  EXPECT_EQ(edit_text(), u"[6][ENTER]");
  ok();
  EXPECT_EQ(g_bytes, "\x06\x0D");
}

TEST(AsciiKeyToken, NamesThatReadBackAsThemselvesElseNumbers) {
  char16_t out[16];
  struct Case {
    int32_t index, keyboard;
    const char16_t* token;
  } cases[] = {{27, 0, u"[ESC]"}, {6, 1, u"[6]"},     {6, 0, u"[ACK]"}, {13, 1, u"[ENTER]"}, {33, 1, u"[127]"},
               {34, 0, u"[[]"},   {35, 1, u"[]]"},   {32, 1, u"[SP]"},  {36, 0, u""}};
  for (const Case& c : cases) {
    const int32_t n = ascii_key_token(c.index, c.keyboard, out);
    EXPECT_EQ(std::u16string(out, size_t(n)), c.token) << c.index << " " << c.keyboard;
  }
}

TEST_F(AsciiInputTest, RemovingTheControlRemovesAnOpenDialog) {
  Instance* dialog = data()->dialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(find_child(dialogs, 1), dialog);
  Instance* ref = control;
  remove_instance(&ref);
  frame();
  EXPECT_EQ(find_child(dialogs, 1), nullptr);
  control = nullptr;
}

}  // namespace
}  // namespace kv::ui::test
