// A page of controls in Liberation Sans kept as a picture
// (controls_page.png in the test's temporary folder) for a person to look
// at: buttons, check boxes, a label, a textEdit, a failing numEdit (whose
// tip goes when the message box comes over it all); and a tree item's markup tip
// (controls_tip_markup.png): icon, bold blue title and picture.
#include <unistd.h>

#include <filesystem>

#include "controls_fixture.h"
#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"

namespace kv::ui::test {
namespace {

TEST_F(FreeTypeControlsTest, APageOfControls) {
  Instance* page = create(u"normalSprite", root(), 0, 0, 0x4000);
  draw_rect(page, 0, 0, 822, 610, Rgba{240, 245, 252, 255});
  bring_to_front(dialogs);
  create_button(page, 20, 20, 90, 24, 0, 0x4001, u"Connect", 0, 0);
  Instance* off = create_button(page, 120, 20, 90, 24, 0, 0x4002, u"Disabled", 0, 0);
  button_enable(off, 0);
  Instance* check = create_check_box(page, 20, 60, 120, 20, 0, 0x4003, u"Beep on read");
  set_checked(check, 1);
  create_check_box(page, 20, 85, 120, 20, 0, 0x4004, u"Keep settings");
  Instance* label = create_label(page, 230, 24, 0x4005);
  const std::u16string caption = u"Interface:\tUSB";
  send_message(label, label, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(caption.c_str()),
               static_cast<intptr_t>(caption.size()));
  send_message(label, label, LABEL_AUTOSIZE, 0, 0);
  Instance* text = create(u"textEdit", page, 20, 120, 0x4006);
  send_message(text, text, TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"Prefix text"), 0);
  send_message(text, text, MSG_SET_SIZE, 160, 20);
  Instance* number = create(u"numEdit", page, 20, 150, 0x4007);
  send_message(number, number, NUMEDIT_SET_RANGE, 1, 16);
  send_message(number, number, NUMEDIT_SET_TEXT, reinterpret_cast<intptr_t>(u"20"), 0);
  move(40, 158);  // the failing number explains itself
  EXPECT_TRUE(is_visible(get_tip_popup()));
  Instance* box = show_message_box(u"The scanner answered. Write the configuration now?", u"Confirm",
                                   kDialogYesNoCancel);
  ASSERT_NE(box, nullptr);
  frame();
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("controls_page.png")));
  // The box puts the number out of the pointer's reach: its tip goes.
  EXPECT_FALSE(is_visible(get_tip_popup()));
}

TEST_F(FreeTypeControlsTest, ATreeItemTip) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kv_tip_picture_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto write = [&](const char* name, int w, int h) {
    EXPECT_TRUE(write_png((folder / name).string(), w, h, [w, h](int x, int y) {
      return uint32_t(40 + x * 180 / w) << 16 | uint32_t(80 + y * 150 / h) << 8 | 180u;
    }));
  };
  write("menu-parent.png", 12, 9);
  write("picture.png", 120, 120);
  const std::string dir = folder.string();
  const std::string markup8 = "150,170,{<width=12,height=9,xpos=16,ypos=16,\"" + dir +
                              "\\menu-parent.png\">[r=0,g=0,b=255,xpos=26,ypos=16,bold,\"Reading modes\"]"
                              "<width=120,height=120,xpos=16,ypos=35,\"" + dir + "\\picture.png\">}";
  const std::u16string markup(markup8.begin(), markup8.end());
  Instance* page = create(u"normalSprite", root(), 0, 0, 0x4000);
  draw_rect(page, 0, 0, 822, 610, Rgba{255, 255, 255, 255});
  send_tip(TIP_SET_MARKUP, reinterpret_cast<intptr_t>(markup.c_str()));
  send_tip(TIP_MOVE, 100, 100);
  send_tip(TIP_SHOW, 1);
  frame();
  EXPECT_TRUE(save_back_buffer(kv::test::picture_path("controls_tip_markup.png")));
  // The pictures' own pixels where they were placed: (60, 60) of the 120 x 120
  // one and (6, 4) of the icon.
  EXPECT_EQ(pixel(100 + 16 + 60, 100 + 35 + 60), 0x829BB4u);
  EXPECT_EQ(pixel(100 + 16 + 6, 100 + 16 + 4), 0x8292B4u);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kv::ui::test
