// What a person sees of the main window over the headless host: every
// tool-bar picture carries a glyph and a caption, the dialogs whose wording
// is in their pictures carry it beside their choices, and no black shows
// inside the window where the mask keeps it. The rendered window is written
// into the test's scratch folder for a look.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app_fixture.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/text/text_buffer.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/handlers/handlers.h"
#include "plenzo/app/app_views.h"
#include "plenzo/app/main_window.h"
#include "plenzo/app/window_state.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/documents/documents.h"

using namespace kv::host;

namespace plenzo::test {
namespace look {

using namespace kv::ui;

int channel(uint32_t px, int shift) { return int((px >> shift) & 0xFF); }
bool light(uint32_t px) { return channel(px, 16) > 225 && channel(px, 8) > 225 && channel(px, 0) > 225; }
bool dark(uint32_t px) { return channel(px, 16) < 110 && channel(px, 8) < 110 && channel(px, 0) < 130; }

// Pixels of the presented window in [x0, x1) x [y0, y1) that pass `test`.
int count(int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(app_host().pixel(x, y));
  return n;
}

using Look = AppTest;

TEST_F(Look, EachToolBarPictureCarriesAGlyphAndACaption) {
  app_host().mouse_move(400, 300);
  pump();
  int x = 8;
  for (int32_t id = 0x5701; id <= 0x5707; ++id) {
    const int w = picture_class_width(id);
    ASSERT_GT(w, 0) << std::hex << id;
    // Shown 36 down: the look's upper band holds the glyph, its lower band
    // the caption, both in white over the button's colour.
    EXPECT_GT(count(x + 4, 73 + 2, x + w - 4, 73 + 20, light), 12) << std::hex << id << " glyph";
    EXPECT_GT(count(x + 4, 73 + 22, x + w - 4, 73 + 33, light), 12) << std::hex << id << " caption";
    x += w;
  }
  // The title bar carries the window's name right of the mark.
  EXPECT_GT(count(34, 8, 220, 34, light), 100);
  app_host().save_png(scratch() + "main_window.png");
}

TEST_F(Look, NoBlackInsideTheWindowWhereTheMaskKeepsIt) {
  app_host().mouse_move(400, 300);
  pump();
  const auto& cut = app_host().window().cut;
  int black = 0;
  for (int y = 0; y < kClientHeight; ++y)
    for (int x = 0; x < kClientWidth; ++x) {
      bool masked = false;
      for (const auto& p : cut) masked = masked || (p.x == x && p.y == y);
      if (!masked && app_host().pixel(x, y) == 0) ++black;
    }
  EXPECT_EQ(black, 0);
}

TEST_F(Look, TheConfigurationModeChoicesCarryTheirWording) {
  window_state().document_commands.view().show_configuration_mode_dialog([](int) {});
  pump();
  Instance* d = configuration_mode_dialog();
  ASSERT_NE(d, nullptr);
  // The dialog at (200, 165), its radio's two choices at y 63 and 141:
  // words stand right of each.
  for (int choice_y : {63, 141}) EXPECT_GT(count(262, 165 + choice_y, 600, 165 + choice_y + 16, dark), 40) << choice_y;
  app_host().save_png(scratch() + "configuration_mode.png");
  send_message(d, d, DIALOG_CLOSE, reinterpret_cast<intptr_t>(find_child(d, 1010)), 0);
  pump();
}

// The operation pages: the status picture stands clear of the progress bar
// and of the buttons shown with it.
TEST_F(Look, TheStatusPictureOverlapsNeitherTheBarNorTheButtons) {
  struct Box {
    int x0, y0, x1, y1;
  };
  auto box_of = [](Instance* i, int w, int h) {
    const int x = instance_screen_x(i), y = instance_screen_y(i);
    return Box{x, y, x + w, y + h};
  };
  auto apart = [](const Box& a, const Box& b) { return a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0; };
  for (int mode : {6, 8, 9}) {
    show_operation_page(mode, u"");
    pump();
    OperationPage& page = operation_page();
    Instance* picture = find_child(page.main_page, 5);
    ASSERT_NE(picture, nullptr) << mode;
    const Box status = box_of(picture, class_width(page.status_class), class_height(page.status_class));
    if (page.progress && is_visible(page.progress)) {
      const kv::ui::Rect& drawn = page.progress->container->bounds;
      const Box bar{to_pixels(drawn.x0), to_pixels(drawn.y0), to_pixels(drawn.x1), to_pixels(drawn.y1)};
      EXPECT_TRUE(apart(status, bar)) << mode;
    }
    for (Instance* b : page.buttons) {
      if (!b || !is_visible(b)) continue;
      int32_t w = 0, h = 0;
      button_get_size(b, &w, &h);
      EXPECT_TRUE(apart(status, box_of(b, w, h))) << mode << " button " << get_instance_id(b);
    }
    if (mode == 9) app_host().save_png(std::string(KV_TEST_OUT_DIR) + "/operation_mode_9.png");
  }
}

// The status log of the operation pages: after every line the newest one
// stands in view, drawn, however many came before; headings are bold.
TEST_F(Look, TheStatusLogShowsItsNewestLineAfterEveryLine) {
  show_operation_page(9, u"");
  pump();
  OperationPage& page = operation_page();
  Instance* text = find_child(page.status_text, 1);
  TextField* f = text_field_of(text);
  ASSERT_NE(f, nullptr) << "the log is a scrolling reader";
  const int x0 = instance_screen_x(page.status_text), y0 = instance_screen_y(page.status_text);
  // Short lines stay left of x0 + 100; a long one reaches far past it.
  const std::u16string wide(60, u'W');
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 6 + round * 3; ++i) add_operation_line(u"x\n", plenzo::kTextDetail);
    add_operation_line(wide + u"\n", round == 2 ? plenzo::kTextHeading : plenzo::kTextDetail);
    pump();
    const int lh = get_line_height(f), shown = visible_line_count(f);
    ASSERT_GT(lh, 0);
    ASSERT_GE(shown, 2) << round;
    ASSERT_GT(get_line_count(f), shown) << round;  // more lines than the view holds
    // The wide line is the last one: at the bottom of the view.
    const int top = y0 + (shown - 1) * lh, bottom = top + lh;
    EXPECT_GT(count(x0 + 100, top, x0 + 600, bottom, dark), 150) << "round " << round;
  }
  // Headings bold, details regular.
  const TextRun* heading = run_at(&f->buffer, f->buffer.length - 3);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(style_at(&f->buffer, heading->style)->bold, 1);
  const TextRun* detail = run_at(&f->buffer, 0);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(style_at(&f->buffer, detail->style)->bold, 0);
  app_host().save_png(scratch() + "status_log.png");
  close_configuration_page(1);
  pump();
}

}  // namespace look
}  // namespace plenzo::test
