// The tab panel, panel, radio buttons, progress bar and tree view in
// Liberation Sans kept as a picture (in the test's temporary folder) for a
// person to look at: a tab panel with scroll arrows and a page item, a
// titled panel with a fold button, a radio pair and check boxes, a
// half-filled bar, and a focused tree with an expanded folder, a hovered
// row and its vertical bar.
#include <string>

#include "controls_fixture.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/tabpanel/tab_panel.h"
#include "libplenzo/controls/tree/tree_view.h"
#include "libplenzo/core/handlers/handlers.h"

namespace kv::ui::test {
namespace {

using PanelTreePictures = FreeTypeControlsTest;

TEST_F(PanelTreePictures, APageOfPanelsAndATree) {
  Instance* page = create(u"normalSprite", root(), 0, 0, 0x4000);
  draw_rect(page, 0, 0, 822, 610, Rgba{255, 255, 255, 255});

  Instance* tabs = create(u"TabPanel", page, 10, 10, 0x4001);
  send_message(tabs, tabs, MSG_SET_SIZE, 420, 180);
  for (const char16_t* c : {u"Code 128", u"EAN-13", u"QR Code", u"Interface", u"Beeper"})
    send_message(tabs, tabs, TAB_ADD, -1, ptr(c));
  send_message(tabs, tabs, TAB_SET_CLOSABLE, 4, 0);
  Instance* note = create_text(0x4100, page, 30, 80, 0x4002);
  set_text_no_background(field(note), 1);
  set_text_field_size(field(note), 200, 15);
  set_text(field(note), u"Items of the current tab", 24, 3);
  send_message(tabs, tabs, TAB_ADD_ITEM, 4, ptr(note));

  Instance* panel = create(u"panel", page, 10, 210, 0x4003);
  send_message(panel, panel, MSG_SET_SIZE, 420, 150);
  send_message(panel, panel, PANEL_SET_FOLD, kRadioClass, 0);
  send_message(panel, panel, PANEL_SET_TITLE, ptr(u"Folder"), 0);
  Instance* radio = create(u"radio", panel, 20, 40, 0x4004);
  send_message(radio, radio, MSG_SET_SIZE, 300, 20);
  send_message(radio, radio, RADIO_ADD_AT_X, 0, 1);
  send_message(radio, radio, RADIO_ADD_AT_X, 150, 2);
  send_message(radio, radio, RADIO_SELECT_ID, 2, 0);
  Instance* checks = create(u"radio", panel, 20, 80, 0x4005);
  send_message(checks, checks, MSG_SET_SIZE, 300, 20);
  radio_set_multi(checks);
  for (int32_t i = 0; i < 3; ++i) send_message(checks, checks, RADIO_ADD_AT_X, i * 60, 10 + i);
  Instance* bar = create(u"progressBar", page, 10, 380, 0x4006);
  send_message(bar, bar, MSG_SET_SIZE, 420, 15);
  send_message(bar, bar, PROGRESS_SET_POS, 45, 100);

  Instance* tree = create_tree_view(page, 460, 10, 340, 360, 0, 0x4007);
  TreeView* tv = tree_view_of(tree);
  TreeInsert ins{};
  ins.insert_after = tree_handle(TREE_LAST);
  TreeNode* open = nullptr;
  for (int32_t g = 0; g < 20; ++g) {
    const std::u16string text = u"Setting group " + std::u16string(1, char16_t(u'A' + g));
    ins.parent = nullptr;
    ins.mask = TREE_MASK_TEXT | TREE_MASK_CHILDREN;
    ins.children = 1;
    ins.text = text.c_str();
    TreeNode* group = tree_insert_item(tv, &ins);
    if (g == 1) open = group;
    ins.parent = group;
    ins.mask = TREE_MASK_TEXT;
    for (const char16_t* c : {u"Enable", u"Minimum length", u"Check digit transmission in long form"}) {
      ins.text = c;
      tree_insert_item(tv, &ins);
    }
  }
  tree_expand(tv, TREE_EXPAND, open, 1);
  click(instance_screen_x(open->first_child->text_object) + 3, instance_screen_y(open->first_child->text_object) + 3);
  TreeNode* hovered = open->first_child->next;
  send(kv::host::kEventMouseMove, instance_screen_x(hovered->text_object) + 3,
       instance_screen_y(hovered->text_object) + 3);
  frame();
  ASSERT_NE(tv->vbar, nullptr);
  EXPECT_TRUE(is_visible(open->first_child->focus_frame));
  EXPECT_TRUE(is_visible(hovered->roll_line));
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("controls_panels_tree.png")));
  remove_instance(&tree);
  remove_instance(&page);
}

}  // namespace
}  // namespace kv::ui::test
