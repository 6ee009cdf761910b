// The menu list on the headless host: geometry and colours, keys, picks
// from submenus, placement at the window's edges, and the modal host.
#include "controls_fixture.h"
#include "stage_cleanup.h"
#include "libplenzo/controls/menulist/menu_list.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/host/host.h"

namespace kv::ui::test {
namespace {

class MenuListTest : public ControlsTest {
 protected:
  void TearDown() override {
    remove_root_children();
    ControlsTest::TearDown();
  }
  Instance* make_menu(int32_t x, int32_t y, int32_t width = 0) {
    Instance* menu = create(u"menuList", nullptr, x, y, 40);
    EXPECT_NE(menu, nullptr);
    if (width) send_message(menu, menu, MSG_SET_SIZE, width, 0);
    record(menu, NT_SELECTED);
    return menu;
  }
  static intptr_t msg(Instance* menu, int32_t message, intptr_t p = 0, intptr_t n = 0) {
    return send_message(menu, menu, message, p, n);
  }
  static Instance* panel(Instance* menu) { return menu_record(menu)->panel; }
  static int32_t hovered(Instance* menu) { return menu_record(menu)->hovered; }
  static MenuItem* item(Instance* menu, int32_t i) {
    Instance* instance = menu_item(menu_record(menu), i);
    return instance ? static_cast<MenuItem*>(instance->container->control_data) : nullptr;
  }
  // The pointer on item i of a menu whose panel is at window (x, y).
  static int32_t row_y(Instance* menu, int32_t y, int32_t i) { return y + item(menu, i)->y + 13; }
};

TEST_F(MenuListTest, GeometryAndColours) {
  const int32_t mx = 100, my = 50;
  Instance* menu = make_menu(mx, my, 230);
  msg(menu, MENU_ADD_ITEM, ptr(u"Open"));
  msg(menu, MENU_ADD_ITEM, ptr(u"Save"));
  msg(menu, MENU_ADD_SEPARATOR);
  msg(menu, MENU_ADD_ITEM, ptr(u"Exit"));
  MenuRecord* m = menu_record(menu);
  ASSERT_EQ(m->item_count, 3);
  EXPECT_EQ(item(menu, 0)->y, 1);
  EXPECT_EQ(item(menu, 1)->y, 27);
  EXPECT_EQ(item(menu, 2)->y, 58);
  EXPECT_EQ(m->next_y + 1, 85);
  int32_t x = 0, y = 0;
  get_position(item(menu, 0)->text, &x, &y);
  EXPECT_EQ(x, 31);
  EXPECT_EQ(text_of(item(menu, 2)->text), u"Exit");
  EXPECT_FALSE(is_visible(panel(menu)));

  msg(menu, MENU_OPEN);
  EXPECT_EQ(msg(menu, MENU_IS_OPEN), 1);
  frame();
  const uint32_t fill = rgb(kMenuBoxFill), line = rgb(kMenuBoxLine);
  EXPECT_EQ(pixel(mx + 20, my + 20), fill);     // interior
  EXPECT_EQ(pixel(mx + 27, my + 20), line);     // the column line
  EXPECT_EQ(pixel(mx + 26, my + 20), fill);
  EXPECT_EQ(pixel(mx + 28, my + 20), fill);
  EXPECT_EQ(pixel(mx + 120, my + 85), line);    // the box's bottom edge
  EXPECT_EQ(pixel(mx + 120, my + 86), 0xFFFFFFu);
  EXPECT_EQ(pixel(mx + 30, my + 55), rgb(kMenuSeparatorUpper));
  EXPECT_EQ(pixel(mx + 30, my + 56), rgb(kMenuSeparatorLower));
  EXPECT_EQ(pixel(mx + 29, my + 55), fill);
  EXPECT_EQ(pixel(mx + 227, my + 55), rgb(kMenuSeparatorUpper));
  EXPECT_EQ(pixel(mx + 230, my + 20), line);  // right edge
}

// The host's clip reaches far above and left of the window: the frames that
// show and hide the menu again must still reach the screen.
TEST_F(MenuListTest, EveryOpeningAndClosingIsPresented) {
  Instance* page = create(u"normalSprite", nullptr, 0, 0, 39);
  draw_rect(page, 0, 0, 822, 610, Rgba{255, 255, 255, 255});
  Instance* menu = make_menu(100, 50);
  msg(menu, MENU_ADD_ITEM, ptr(u"a"));
  const uint32_t fill = rgb(kMenuBoxFill);
  for (int round = 0; round < 3; ++round) {
    msg(menu, MENU_OPEN);
    frame();
    EXPECT_EQ(host.pixel(110, 60), fill) << round;
    msg(menu, MENU_CLOSE);
    frame();
    EXPECT_NE(host.pixel(110, 60), fill) << round;
  }
}

TEST_F(MenuListTest, KeysWrapAroundAndSkipNothing) {
  Instance* menu = make_menu(100, 50);
  for (const char16_t* t : {u"a", u"b", u"c"}) msg(menu, MENU_ADD_ITEM, ptr(t));
  msg(menu, MENU_SET_DISABLED, 1, 1);
  msg(menu, MENU_OPEN);
  frame();
  key(kv::host::kKeyDown);  // none hovered: the first
  EXPECT_EQ(hovered(menu), 0);
  key(kv::host::kKeyUp);  // from the first: the last
  EXPECT_EQ(hovered(menu), 2);
  key(kv::host::kKeyDown);  // from the last: the first
  EXPECT_EQ(hovered(menu), 0);
  key(kv::host::kKeyDown);  // disabled items are highlighted ...
  EXPECT_EQ(hovered(menu), 1);
  int32_t x = 0, y = 0;
  get_position(menu_record(menu)->highlight, &x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 27);
  EXPECT_TRUE(is_visible(menu_record(menu)->highlight));
  key(kv::host::kKeyReturn);  // ... but not picked
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(msg(menu, MENU_IS_OPEN), 1);
  key(kv::host::kKeyEscape);  // closes without a pick
  EXPECT_EQ(msg(menu, MENU_IS_OPEN), 0);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(current_stage()->modal_top, nullptr);
  msg(menu, MENU_OPEN);
  key(kv::host::kKeyDown);
  key(kv::host::kKeyReturn);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (Note{NT_SELECTED, menu, ptr(panel(menu)), 0}));
  EXPECT_EQ(msg(menu, MENU_IS_OPEN), 0);
  EXPECT_FALSE(is_visible(menu));
  EXPECT_EQ(current_stage()->modal_top, nullptr);

  // Indices outside the items change nothing; a re-enable takes effect once.
  msg(menu, MENU_SET_DISABLED, 7, 1);
  msg(menu, MENU_SET_DISABLED, 1, 0);
  EXPECT_EQ(item(menu, 1)->disabled, 0);
  // A menu without items ignores the keys.
  Instance* empty = create(u"menuList", nullptr, 400, 50, 41);
  msg(empty, MENU_OPEN);
  key(kv::host::kKeyDown);
  EXPECT_EQ(hovered(empty), -1);
}

TEST_F(MenuListTest, PickingASubmenuItemClosesTheWholeMenu) {
  const int32_t mx = 100, my = 50;
  Instance* menu = make_menu(mx, my);
  auto* sub = reinterpret_cast<Instance*>(msg(menu, MENU_NEW_SUBMENU));
  ASSERT_NE(sub, nullptr);
  record(sub, NT_SELECTED);
  msg(sub, MENU_ADD_ITEM, ptr(u"one"));
  msg(sub, MENU_ADD_ITEM, ptr(u"two"));
  msg(menu, MENU_ADD_ITEM, ptr(u"plain"));
  msg(menu, MENU_ADD_ITEM, ptr(u"more"), ptr(sub));
  msg(menu, MENU_OPEN);
  frame();
  // Hovering the submenu's item opens it at (w, item y), beside the parent.
  move(mx + 100, row_y(menu, my, 1));
  EXPECT_EQ(hovered(menu), 1);
  EXPECT_TRUE(is_visible(sub));
  EXPECT_EQ(instance_screen_x(sub), mx + 223);
  EXPECT_EQ(instance_screen_y(sub), my + 27);
  EXPECT_EQ(get_focus(current_stage()), sub->container);
  // Pressing a submenu item: everything closes, the submenu raises the pick.
  move(mx + 223 + 50, my + 27 + 27 + 13);
  click(mx + 223 + 50, my + 27 + 27 + 13);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (Note{NT_SELECTED, sub, ptr(sub), 1}));
  EXPECT_FALSE(is_visible(sub));
  EXPECT_FALSE(is_visible(panel(menu)));
  EXPECT_FALSE(is_visible(menu));
  EXPECT_EQ(current_stage()->modal_top, nullptr);

  // Keys: Right opens the hovered item's submenu, Left comes back.
  msg(menu, MENU_OPEN);
  key(kv::host::kKeyRight);  // none hovered: item 0
  EXPECT_EQ(hovered(menu), 0);
  key(kv::host::kKeyDown);
  key(kv::host::kKeyRight);
  EXPECT_TRUE(is_visible(sub));
  EXPECT_EQ(get_focus(current_stage()), sub->container);
  key(kv::host::kKeyDown);
  EXPECT_EQ(hovered(sub), 0);
  key(kv::host::kKeyLeft);
  EXPECT_FALSE(is_visible(sub));
  EXPECT_EQ(hovered(sub), -1);
  EXPECT_EQ(get_focus(current_stage()), panel(menu)->container);
  // Moving to another item closes the open submenu.
  key(kv::host::kKeyRight);
  EXPECT_TRUE(is_visible(sub));
  move(mx + 100, row_y(menu, my, 0));
  EXPECT_FALSE(is_visible(sub));
  EXPECT_EQ(hovered(menu), 0);
  // Escape closes the open submenu first, then the menu.
  key(kv::host::kKeyDown);
  key(kv::host::kKeyRight);
  ASSERT_TRUE(is_visible(sub));
  key(kv::host::kKeyEscape);
  EXPECT_FALSE(is_visible(sub));
  EXPECT_EQ(msg(menu, MENU_IS_OPEN), 1);
  EXPECT_EQ(get_focus(current_stage()), panel(menu)->container);
  key(kv::host::kKeyEscape);
  EXPECT_EQ(msg(menu, MENU_IS_OPEN), 0);
  EXPECT_EQ(current_stage()->modal_top, nullptr);
  EXPECT_EQ(notes.size(), 1u);
}

TEST_F(MenuListTest, SubmenusStayInsideTheWindow) {
  // The parent's right edge 150 px from the window's: the submenu goes left.
  const int32_t mx = 822 - 150 - 223;
  Instance* menu = make_menu(mx, 500);
  auto* sub = reinterpret_cast<Instance*>(msg(menu, MENU_NEW_SUBMENU));
  for (int i = 0; i < 6; ++i) msg(sub, MENU_ADD_ITEM, ptr(u"x"));
  msg(menu, MENU_ADD_ITEM, ptr(u"more"), ptr(sub));
  msg(menu, MENU_OPEN);
  move(mx + 100, 500 + 14);
  ASSERT_TRUE(is_visible(sub));
  int32_t x = 0, y = 0;
  get_position(sub, &x, &y);
  EXPECT_EQ(x, -225);
  // 6 rows: a box 158 px high; from y 501 it would reach 659: it ends at 609.
  EXPECT_EQ(menu_record(sub)->next_y + 1, 158);
  EXPECT_EQ(instance_screen_y(sub), 609 - 158);

  // A submenu taller than the window starts at its top.
  Instance* tall_menu = create(u"menuList", nullptr, 100, 300, 42);
  auto* tall = reinterpret_cast<Instance*>(msg(tall_menu, MENU_NEW_SUBMENU));
  for (int i = 0; i < 30; ++i) msg(tall, MENU_ADD_ITEM, ptr(u"y"));
  msg(tall_menu, MENU_ADD_ITEM, ptr(u"tall"), ptr(tall));
  msg(menu, MENU_CLOSE);
  msg(tall_menu, MENU_OPEN);
  move(200, 314);
  ASSERT_TRUE(is_visible(tall));
  EXPECT_EQ(instance_screen_y(tall), 0);
  EXPECT_EQ(instance_screen_x(tall), 323);
}

TEST_F(MenuListTest, APressOutsideClosesWithoutAPickAndReachesNothing) {
  Instance* menu = make_menu(100, 50);
  msg(menu, MENU_ADD_ITEM, ptr(u"a"));
  msg(menu, MENU_ADD_SEPARATOR);
  msg(menu, MENU_ADD_ITEM, ptr(u"b"));
  // A button-like target under the press point.
  Instance* beneath = create(u"normalSprite", nullptr, 500, 300, 43);
  draw_rect(beneath, 0, 0, 50, 50, Rgba{255, 0, 0, 255});
  static int presses = 0;
  presses = 0;
  set_event_handler(beneath, kEventTargetPress, [](int32_t, Instance*, intptr_t, intptr_t) -> int32_t {
    ++presses;
    return 0;
  });
  msg(menu, MENU_OPEN);
  click(520, 320);
  EXPECT_EQ(msg(menu, MENU_IS_OPEN), 0);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(presses, 0);
  click(520, 320);  // closed: the press reaches it now
  EXPECT_EQ(presses, 1);
  // A press on the separator closes the menu too.
  msg(menu, MENU_OPEN);
  click(200, 50 + 30);
  EXPECT_EQ(msg(menu, MENU_IS_OPEN), 0);
  EXPECT_TRUE(notes.empty());
  // A click on an item picks it.
  msg(menu, MENU_OPEN);
  move(200, 50 + 31 + 13);
  click(200, 50 + 31 + 13);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].n, 1);
}

TEST_F(MenuListTest, SetSizeStartsTheItemsAgain) {
  Instance* menu = make_menu(100, 50);
  msg(menu, MENU_ADD_ITEM, ptr(u"old one"));
  msg(menu, MENU_ADD_SEPARATOR);
  msg(menu, MENU_ADD_ITEM, ptr(u"old two"));
  msg(menu, MSG_SET_SIZE, 300);
  frame();
  EXPECT_EQ(menu_record(menu)->item_count, 0);
  EXPECT_EQ(menu_record(menu)->next_y, 1);
  msg(menu, MENU_ADD_ITEM, ptr(u"new"));
  EXPECT_EQ(item(menu, 0)->y, 1);
  // The panel holds the highlight bar and the one new item only.
  int32_t children = 0;
  for (Instance* c = panel(menu)->container->first_container; c; c = c->container->next_container)
    if (!(c->container->flags & kContainerDeleted)) ++children;
  EXPECT_EQ(children, 2);
  // The highlight is (300 - 2) x 26: 0x4201 is 221 x 26.
  const Instance* shape = menu_record(menu)->highlight_shape;
  EXPECT_EQ(shape->matrix.sx, (298 * 65536 + 220) / 221);
  EXPECT_EQ(shape->matrix.sy, 65536);
  msg(menu, MENU_OPEN);
  move(200, 50 + 14);
  click(200, 50 + 14);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].n, 0);
}

TEST_F(MenuListTest, CheckMarksAndRemovalWhileOpen) {
  const int32_t mx = 100, my = 50;
  Instance* menu = make_menu(mx, my);
  msg(menu, MENU_ADD_ITEM, ptr(u"checked"));
  msg(menu, MENU_SET_CHECKED, 0, 1);
  ASSERT_NE(item(menu, 0)->check_image, nullptr);
  msg(menu, MENU_OPEN);
  frame();
  EXPECT_EQ(pixel(mx + 1 + 10, my + 1 + 16), 0x000000u);  // the tick, in the left column
  msg(menu, MENU_SET_CHECKED, 0, 0);
  EXPECT_EQ(item(menu, 0)->check_image, nullptr);
  frame();
  EXPECT_EQ(pixel(mx + 1 + 10, my + 1 + 16), rgb(kMenuBoxFill));

  // Removed while open: the modal stack lets go of it at once.
  ASSERT_NE(current_stage()->modal_top, nullptr);
  Instance* ref = menu;
  remove_instance(&ref);
  EXPECT_EQ(current_stage()->modal_top, nullptr);
  frame();
  Instance* other = create(u"normalSprite", nullptr, 500, 300, 44);
  draw_rect(other, 0, 0, 20, 20, Rgba{0, 255, 0, 255});
  frame();
  EXPECT_EQ(pixel(510, 310), 0x00FF00u);
}

TEST_F(MenuListTest, MenuTextClassComesFromDefineMenuTextClass) {
  const TextClass* cls =
      static_cast<const TextClass*>(get_class_record(current_stage(), kMenuTextClass)->definition);
  EXPECT_EQ(cls->flags, 0xB0u);
  EXPECT_EQ(cls->font_size, 11 * 20);
  EXPECT_EQ(std::u16string(cls->face), u"arial");
  const uint8_t blue[4] = {0, 0, 255, 255};
  define_menu_text_class(u"Scans", blue, 1, 1, 14);
  cls = static_cast<const TextClass*>(get_class_record(current_stage(), kMenuTextClass)->definition);
  EXPECT_EQ(cls->font_style, 3);
  EXPECT_EQ(cls->font_size, 14 * 20);
  EXPECT_EQ(std::u16string(cls->face), u"Scans");
  EXPECT_EQ(cls->color[2], 255);
}

}  // namespace
}  // namespace kv::ui::test
