// Dialogs: message boxes laid out around their text, the button kinds and
// the close box, callbacks that keep a dialog open, NT_DIALOG_CLOSED, the
// modal shade (against cairo's OVER), the number and text prompts, and the
// bounds of texts, titles and button indexes.
#include <cairo.h>

#include <cmath>
#include <map>

#include "controls_fixture.h"
#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"

namespace kv::ui::test {
namespace {

struct CallbackCall {
  Instance* button;
  Instance* dialog;
  intptr_t value;
};
std::vector<CallbackCall> g_calls;
intptr_t g_keep_open = 0;

intptr_t dialog_callback(int32_t notification, Instance* button, Instance* dialog, intptr_t value, intptr_t n) {
  EXPECT_EQ(notification, 0);
  EXPECT_EQ(n, 0);
  g_calls.push_back({button, dialog, value});
  return g_keep_open;
}

class DialogTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    g_calls.clear();
    g_keep_open = 0;
    page = create(u"normalSprite", root(), 0, 0, 0x4000);
    draw_rect(page, 0, 0, 822, 610, Rgba{255, 255, 255, 255});
    draw_rect(page, 0, 0, 40, 40, Rgba{200, 40, 40, 255});
    bring_to_front(dialogs);  // the page came after the layer: the layer goes back on top
  }
  static intptr_t msg(Instance* d, int32_t m, intptr_t p = 0, intptr_t n = 0) { return send_message(d, d, m, p, n); }
  static DialogRecord* rec(Instance* d) { return dialog_record(d); }
  static std::pair<int32_t, int32_t> pos(Instance* i) {
    int32_t x = 0, y = 0;
    get_position(i, &x, &y);
    return {x, y};
  }
  static std::u16string label_text(Instance* button) { return text_of(button_record(button)->label); }
  Instance* page = nullptr;
};

TEST_F(DialogTest, AOneLineMessageBoxIsLaidOutAroundItsText) {
  const std::u16string text = u"Hello there";  // 77 px in the fake font
  Instance* d = show_message_box(text.c_str(), nullptr, kDialogNotice);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(get_parent(d), dialogs);
  EXPECT_TRUE(is_visible(d));
  DialogRecord* r = rec(d);
  EXPECT_EQ(r->height, 100);
  EXPECT_EQ(r->width, std::max(77 + 100, 88));
  EXPECT_EQ(pos(d), std::make_pair((822 - r->width) / 2, 255));
  EXPECT_EQ(pos(r->shade), std::make_pair(-(822 - r->width) / 2, -255));
  ASSERT_NE(r->buttons[0], nullptr);
  EXPECT_EQ(r->buttons[1], nullptr);
  EXPECT_EQ(label_text(r->buttons[0]), u"OK");
  EXPECT_EQ(pos(r->buttons[0]).second, 70);  // 30 px above the bottom edge
  EXPECT_EQ(pos(r->buttons[0]).first, (r->width - 73) / 2);
  EXPECT_EQ(pos(find_child(d, 70)), std::make_pair(65, 30));
  EXPECT_EQ(text_of(find_child(d, 70)), text);
  EXPECT_EQ(find_child(d, 60)->class_record->id, 0x5313);
  EXPECT_NE(find_child(d, 90), nullptr);  // the close box
  // Modal and in front: the first button has the focus.
  EXPECT_EQ(current_stage()->modal_top->instance, d);
  EXPECT_EQ(get_focus(current_stage()), r->buttons[0]->container);

  // A short text still makes room for the buttons: 3 x 73 + 15.
  Instance* tiny = show_message_box(u"x", nullptr, kDialogYesNoCancel);
  EXPECT_EQ(rec(tiny)->width, 3 * 73 + 15);
  EXPECT_EQ(rec(tiny)->height, 100);
  // A text wider than 500 px wraps at 500 (after a space).
  std::u16string wide;
  for (int i = 0; i < 20; ++i) wide += u"word ";
  Instance* wrapped = show_message_box(wide.c_str(), nullptr, kDialogNotice);
  TextField* label = field(find_child(wrapped, 70));
  EXPECT_GT(get_line_count(label), 1);
  EXPECT_LE(label->layout.text_width, 500);
  EXPECT_EQ(rec(wrapped)->width, label->layout.text_width + 100);
  EXPECT_EQ(rec(wrapped)->height, std::max(label->layout.text_height + 60, 100));
}

TEST_F(DialogTest, TheShadeIsTheSkinColourOverWhatWasThere) {
  frame();
  const uint32_t red_before = pixel(10, 10), white_before = pixel(600, 30);
  ASSERT_EQ(red_before, 0xC82828u);
  Instance* d = show_message_box(u"Shaded", nullptr, kDialogNotice);
  frame();
  save_back_buffer(kv::test::picture_path("controls_message_box.png"));
  const uint8_t* shade = skin_block(kSkinDialog).colors[0];
  // cairo's OVER of the shade colour on a one-pixel surface of the pixel before.
  auto over = [&](uint32_t before) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, (before >> 16) / 255.0, ((before >> 8) & 0xFF) / 255.0, (before & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, shade[0] / 255.0, shade[1] / 255.0, shade[2] / 255.0, shade[3] / 255.0);
    cairo_paint(cr);
    cairo_surface_flush(s);
    const uint32_t out = *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)) & 0xFFFFFF;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
  };
  auto close = [](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    return true;
  };
  for (auto [x, y, before] : {std::tuple{10, 10, red_before}, {600, 30, white_before}, {5, 600, white_before}}) {
    const uint32_t expected = over(before);
    EXPECT_TRUE(close(pixel(x, y), expected)) << std::hex << pixel(x, y) << " vs " << expected;
    EXPECT_NE(pixel(x, y), before);
  }
  // Inside the dialog: its own colour (198, 215, 239) beside the label.
  const auto [dx, dy] = pos(d);
  EXPECT_EQ(pixel(dx + 30, dy + 80), 0xC6D7EFu);
  // Clicks outside reach nothing behind the shade.
  Instance* behind = create_button(page, 700, 500, 60, 24, 0, 0x4100, u"B", 0, 0);
  record(behind, NT_CLICKED);
  click(720, 510);
  EXPECT_TRUE(notes.empty());
}

// The icon tells the kind of message at a glance: a blue disc for notices
// (About, Help, "Save as"), red for errors, an amber triangle for warnings,
// green for questions. Read from the drawn box: the icon square's commonest
// strongly coloured pixel.
TEST_F(DialogTest, EachKindOfMessageShowsItsOwnIcon) {
  enum Hue { kBlue, kRed, kAmber, kGreen, kNone };
  auto hue = [](uint32_t px) {
    const int r = px >> 16 & 0xFF, g = px >> 8 & 0xFF, b = px & 0xFF;
    if (b > r + 80 && b > g + 40) return kBlue;
    if (r > 150 && g < 110 && b < 110) return kRed;
    if (r > 150 && g > 90 && b < 60) return kAmber;
    if (g > r + 40 && g > b + 20) return kGreen;
    return kNone;
  };
  const struct {
    int32_t kind;
    Hue hue;
  } cases[] = {{kDialogNotice, kBlue},  {kDialogError, kRed},         {kDialogWarning, kAmber},
               {kDialogYesNo, kGreen}, {kDialogYesNoCancel, kGreen}, {kDialogOkCancel, kGreen}};
  for (const auto& c : cases) {
    Instance* d = show_message_box(u"Message", nullptr, c.kind);
    frame();
    const auto [dx, dy] = pos(d);
    std::map<uint32_t, int> seen;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint32_t px = pixel(dx + 15 + x, dy + 28 + y);
        const int r = px >> 16 & 0xFF, g = px >> 8 & 0xFF, b = px & 0xFF;
        if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++seen[px];
      }
    ASSERT_FALSE(seen.empty()) << "kind " << c.kind;
    const uint32_t commonest =
        std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    EXPECT_EQ(hue(commonest), c.hue) << "kind " << c.kind << " " << std::hex << commonest;
    remove_instance(&d);
  }
}

TEST_F(DialogTest, YesNoCancelAndTheCloseBox) {
  Instance* d = show_message_box_cb(u"Save?", u"Question", kDialogYesNoCancel, &dialog_callback);
  DialogRecord* r = rec(d);
  ASSERT_NE(r->buttons[2], nullptr);
  EXPECT_EQ(r->buttons[3], nullptr);
  EXPECT_EQ(label_text(r->buttons[0]), u"Yes");
  EXPECT_EQ(label_text(r->buttons[1]), u"No");
  EXPECT_EQ(label_text(r->buttons[2]), u"Cancel");
  EXPECT_EQ(std::vector<int32_t>(r->values, r->values + 3), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(get_instance_id(r->buttons[2]), 52);
  EXPECT_EQ(find_child(d, 60)->class_record->id, 0x5312);
  EXPECT_EQ(text_of(find_child(d, 80)), u"Question");
  EXPECT_EQ(pos(find_child(d, 80)), std::make_pair(10, 5));
  // A callback answering non-zero keeps the dialog open.
  g_keep_open = 1;
  const auto [bx, by] = pos(r->buttons[1]);
  const auto [dx, dy] = pos(d);
  frame();
  click(dx + bx + 10, dy + by + 10);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].button, r->buttons[1]);
  EXPECT_EQ(g_calls[0].dialog, d);
  EXPECT_EQ(g_calls[0].value, 1);
  EXPECT_TRUE(is_visible(d));
  // The close box acts as Cancel: the callback gets the Cancel button and 2.
  g_keep_open = 0;
  record(d, NT_DIALOG_CLOSED);
  msg(d, DIALOG_SET_RESULT, 77);
  Instance* close_box = find_child(d, 90);
  const auto [cx, cy] = pos(close_box);
  move(dx + cx + 7, dy + cy + 7);  // hover: the second row
  EXPECT_EQ(find_child(close_box, 1)->content_matrix.ty, 15 * 20);
  click(dx + cx + 7, dy + cy + 7);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].button, r->buttons[2]);
  EXPECT_EQ(g_calls[1].value, 2);
  // Closed: removed, NT_DIALOG_CLOSED with the result, the modal stack empty.
  EXPECT_EQ(notes, (std::vector<Note>{{NT_DIALOG_CLOSED, d, 77, 0}}));
  EXPECT_EQ(current_stage()->modal_top, nullptr);
  frame();
  EXPECT_EQ(find_child(dialogs, 1), nullptr);
}

TEST_F(DialogTest, KindsOfTheCloseBoxAndKeepingADialog) {
  // Kinds 0 to 2 close with no button and 2; 3 and 5 act as their second button.
  for (int32_t kind : {0, 1, 2, 3, 5}) {
    g_calls.clear();
    Instance* d = show_message_box_cb(u"k", nullptr, kind, &dialog_callback);
    msg(d, DIALOG_KEEP_ON_CLOSE);
    record(d, NT_DIALOG_CLOSED);
    clear_notes();
    Instance* close_box = find_child(d, 90);
    deliver_event(current_stage(), close_box->container, kEventTargetPress, 0, 0);
    ASSERT_EQ(g_calls.size(), 1u) << kind;
    EXPECT_EQ(g_calls[0].button, kind <= 2 ? nullptr : rec(d)->buttons[1]) << kind;
    EXPECT_EQ(g_calls[0].value, 2) << kind;
    // Kept: hidden, still there, no NT_DIALOG_CLOSED until it is removed.
    EXPECT_FALSE(is_visible(d));
    frame();
    EXPECT_EQ(find_child(dialogs, 1), d);
    EXPECT_TRUE(notes.empty());
    remove_instance(&d);
    EXPECT_EQ(note_numbers(), (std::vector<int32_t>{NT_DIALOG_CLOSED}));
    frame();
  }
  // Kind 6: no buttons, no close box.
  Instance* none = show_message_box(u"busy", nullptr, kDialogNone);
  EXPECT_EQ(rec(none)->buttons[0], nullptr);
  EXPECT_EQ(find_child(none, 90), nullptr);
  EXPECT_EQ(rec(none)->no_close_box, 1);
  // DIALOG_CLOSE without a button hands n to the callback and closes.
  g_calls.clear();
  msg(none, DIALOG_SET_CALLBACK, reinterpret_cast<intptr_t>(&dialog_callback));
  msg(none, DIALOG_CLOSE, 0, 5);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].value, 5);
  EXPECT_FALSE(is_visible(none));
}

// Escape on the focused button answers as the close box would: the plain
// close for kinds 0 to 2, the second button for 3 and 5, Cancel for 4; a
// dialog of kind 6 with a button of its own stays.
TEST_F(DialogTest, EscapeAnswersAsTheCloseBox) {
  for (int32_t kind : {0, 3, 4, 5, 6}) {
    g_calls.clear();
    Instance* d = show_message_box_cb(u"k", nullptr, kind, &dialog_callback);
    if (kind == kDialogNone) {
      Instance* ok = create_button(d, 10, 10, 70, 24, 0, 1010, u"OK", 0, 0);
      msg(d, DIALOG_ADD_BUTTON, reinterpret_cast<intptr_t>(ok), 0);
      set_focus(ok);
    }
    frame();
    const Container* focus = current_stage()->focus;
    ASSERT_TRUE(focus && focus->owner == rec(d)->buttons[0]) << kind;
    Instance* const second = rec(d)->buttons[1];
    Instance* const third = rec(d)->buttons[2];
    key(kv::host::kKeyEscape);
    if (kind == kDialogNone) {
      EXPECT_TRUE(g_calls.empty());
      EXPECT_TRUE(is_visible(d));
      msg(d, DIALOG_CLOSE, 0, 2);
      frame();
      continue;
    }
    ASSERT_EQ(g_calls.size(), 1u) << kind;
    const Instance* want = kind == kDialogYesNoCancel ? third : kind == kDialogNotice ? nullptr : second;
    EXPECT_EQ(g_calls[0].button, want) << kind;
    EXPECT_EQ(g_calls[0].value, 2) << kind;
    EXPECT_EQ(current_stage()->modal_top, nullptr) << kind;
    frame();
    EXPECT_EQ(find_child(dialogs, 1), nullptr) << kind;
  }
}

TEST_F(DialogTest, TheNumberPrompt) {
  Instance* d = show_number_input(u"Timeout", 1, 16, u"20");
  ASSERT_NE(d, nullptr);
  DialogRecord* r = rec(d);
  EXPECT_EQ(r->width, 230);
  EXPECT_EQ(r->height, 100);
  EXPECT_EQ(pos(d), std::make_pair(250, 200));
  EXPECT_EQ(pos(r->shade), std::make_pair(-250, -200));
  EXPECT_EQ(dialog_button_width(), 70);
  EXPECT_EQ(label_text(r->buttons[0]), u"OK");
  EXPECT_EQ(label_text(r->buttons[1]), u"Cancel");
  EXPECT_EQ(pos(r->buttons[0]), std::make_pair(35, 66));
  EXPECT_EQ(pos(r->buttons[1]), std::make_pair(110, 66));
  EXPECT_EQ(find_child(d, 60), nullptr);  // the button area leaves out the icon
  Instance* input = find_child(d, kDialogInputId);
  ASSERT_TRUE(is_control_class(input, u"numEdit"));
  EXPECT_EQ(pos(input), std::make_pair(20, 33));
  EXPECT_EQ(num_edit_record(input)->frame_width, 170);
  EXPECT_EQ(get_number_input_value(d), -1);  // 20 is out of 1 .. 16
  send_message(d, input, NUMEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"12"), 0);
  EXPECT_EQ(get_number_input_value(d), 12);
  frame();
  save_back_buffer(kv::test::picture_path("controls_number_input.png"));
  EXPECT_EQ(get_number_input_value(nullptr), -1);
  EXPECT_EQ(get_text_input_text(d, nullptr, 0), -1);
}

TEST_F(DialogTest, TheTextPrompt) {
  Instance* d = show_text_input(u"Name", 4, u"abcdef");
  Instance* input = find_child(d, kDialogInputId);
  ASSERT_TRUE(is_control_class(input, u"textEdit"));
  char16_t out[16] = {};
  EXPECT_EQ(get_text_input_text(d, out, 16), 4);  // the maximum length cut it
  EXPECT_EQ(std::u16string(out), u"abcd");
  EXPECT_EQ(get_text_input_text(d, out, 3), 2);
  EXPECT_EQ(get_number_input_value(d), -1);
}

TEST_F(DialogTest, TextsTitlesAndButtonIndexesStayInTheirBounds) {
  const std::u16string long_text(5000, u'a');
  Instance* d = show_message_box(long_text.c_str(), std::u16string(600, u't').c_str(), kDialogOkCancel);
  DialogRecord* r = rec(d);
  EXPECT_EQ(std::u16string(r->text).size(), 2047u);
  EXPECT_EQ(std::u16string(r->title).size(), 255u);
  // Indexes outside 0 .. 63 are empty slots: nothing happens.
  for (intptr_t index : {intptr_t(-1), intptr_t(64), intptr_t(1000), intptr_t(5)}) {
    EXPECT_EQ(msg(d, DIALOG_SET_BUTTON_TEXT, reinterpret_cast<intptr_t>(u"New"), index), 0);
    EXPECT_EQ(msg(d, DIALOG_SET_BUTTON_WIDTH, 99, index), 0);
  }
  EXPECT_EQ(label_text(r->buttons[0]), u"OK");
  msg(d, DIALOG_SET_BUTTON_TEXT, reinterpret_cast<intptr_t>(u"Go"), 1);
  EXPECT_EQ(label_text(r->buttons[1]), u"Go");
  msg(d, DIALOG_SET_BUTTON_WIDTH, 90, 1);
  int32_t w = 0;
  button_get_size(r->buttons[1], &w, nullptr);
  EXPECT_EQ(w, 90);
  EXPECT_EQ(r->button_x, (r->width - (80 + 100)) / 2);
  // 63 listed buttons at most.
  Instance* none = show_message_box(u"n", nullptr, kDialogNone);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(msg(none, DIALOG_ADD_BUTTON, reinterpret_cast<intptr_t>(r->buttons[0]), i), 0);
  EXPECT_EQ(msg(none, DIALOG_ADD_BUTTON, reinterpret_cast<intptr_t>(r->buttons[0]), 63), -1);
  EXPECT_EQ(rec(none)->buttons[63], nullptr);
}

}  // namespace
}  // namespace kv::ui::test
