// Menus, combo boxes and scroll bars in Liberation Sans kept as pictures
// (in the test's temporary folder) for a person to look at: an open menu
// with a check mark, a disabled item and an open submenu; an open combo
// list with its scroll bar and a wide row's tip; an editable box; bars.
#include <string>

#include "controls_fixture.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/menulist/menu_list.h"
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "stage_cleanup.h"

namespace kv::ui::test {
namespace {

// Each test builds its own light page through page(); TearDown removes the root's children before
// the FreeType base tears down.
class ListControlsPictures : public FreeTypeControlsTest {
 protected:
  void TearDown() override {
    remove_root_children();
    FreeTypeControlsTest::TearDown();
  }
  Instance* page() {
    Instance* p = create(u"normalSprite", root(), 0, 0, 0x4000);
    draw_rect(p, 0, 0, 822, 610, Rgba{240, 245, 252, 255});
    return p;
  }
};

TEST_F(ListControlsPictures, MenuWithSubmenuAndBars) {
  Instance* p = page();
  Instance* owner = create(u"normalSprite", p, 600, 40, 2);
  // A vertical bar 16 x 200 sits at the owner's origin, and a horizontal bar 180 x 16 sits 30 px
  // to its right.
  Instance* v = attach_scroll_bars(owner, 0, 0, 16, 200, SCROLL_STYLE_VERTICAL, 1);
  ScrollInfo info{28, 7, 0, 99, 10, 45, 0};
  set_scroll_info(v, SCROLL_BAR_OWN, &info, 1);
  Instance* h = attach_scroll_bars(owner, 30, 0, 180, 16, 0, 2);
  info = {28, 7, 0, 9, 3, 2, 0};
  set_scroll_info(h, SCROLL_BAR_OWN, &info, 1);

  Instance* menu = create(u"menuList", root(), 40, 60, 3);
  auto m = [&](int32_t message, intptr_t a = 0, intptr_t b = 0) { return send_message(menu, menu, message, a, b); };
  // The submenu is made first so that an item added later can point to it.
  auto* sub = reinterpret_cast<Instance*>(m(MENU_NEW_SUBMENU));
  for (const char16_t* t : {u"Data Matrix", u"PDF417"}) send_message(sub, sub, MENU_ADD_ITEM, ptr(t), 0);
  m(MENU_ADD_ITEM, ptr(u"Open configuration..."));
  m(MENU_ADD_ITEM, ptr(u"Save configuration"));
  // The separator is not counted as an item, so index 1 is "Save configuration" and index 3 is
  // "Upgrade firmware".
  m(MENU_SET_CHECKED, 1, 1);
  m(MENU_ADD_SEPARATOR);
  m(MENU_ADD_ITEM, ptr(u"Programming sheet"), ptr(sub));
  m(MENU_ADD_ITEM, ptr(u"Upgrade firmware"));
  m(MENU_SET_DISABLED, 3, 1);
  m(MENU_ADD_ITEM, ptr(u"Exit"));
  m(MENU_OPEN);
  // Item 2 ("Programming sheet") sits at y 58, so 60 + 58 + 13 is its middle, and hovering it
  // opens the submenu.
  move(100, 60 + 58 + 13);  // the submenu's item
  // One row lower (+27), inside the submenu, the pointer rests on its second row, "PDF417".
  move(300, 60 + 58 + 13 + 27);
  frame();
  EXPECT_TRUE(is_visible(sub));
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("list_controls_menu.png")));
}

TEST_F(ListControlsPictures, OpenComboListWithTip) {
  Instance* p = page();
  Instance* box = create(u"combox", p, 40, 40, 2);
  send_message(box, box, COMBO_SET_WIDTH, 180, 0);
  for (int i = 0; i < 14; ++i) {
    // Row 2 is the wide one; every other row is "Baud rate " plus a letter, from 'A' at i = 0 to
    // 'N' at i = 13.
    const std::u16string t = i == 2 ? u"A row far too wide for this little box" : u"Baud rate " + std::u16string(1, char16_t(u'A' + i));
    send_message(box, box, COMBO_ADD_ITEM, ptr(t.c_str()), intptr_t(t.size()));
  }
  send_message(box, box, COMBO_SELECT_INDEX, 1, 0);
  // This combo sits near the window's bottom edge at 610.
  Instance* lower = create(u"combox", p, 300, 560, 3);
  send_message(lower, lower, COMBO_ADD_ITEM, ptr(u"Above me"), 8);
  send_message(lower, lower, COMBO_SELECT_INDEX, 0, 0);
  Instance* edit = create(u"ecombox", p, 300, 40, 4);
  send_message(edit, edit, COMBO_SET_WIDTH, 160, 0);
  // 11 is the length of "typed value" in units.
  send_message(edit, edit, COMBO_SET_TEXT, ptr(u"typed value"), 11);
  send_message(box, box, COMBO_OPEN, 0, 0);
  const ComboBox* c = combo_record(box);
  // The list's top, plus 2, plus two rows of row_height + 1, plus 6, lands inside row 2, the wide
  // row, so its tip shows.
  move(80, instance_screen_y(c->list_panel) + 2 + 2 * (c->row_height + 1) + 6);
  frame();
  EXPECT_TRUE(is_visible(get_tip_popup()));
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("list_controls_combo.png")));
}

}  // namespace
}  // namespace kv::ui::test
