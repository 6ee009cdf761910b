// A page of controls in Liberation Sans kept as a picture
// (controls_page.png in the test's temporary folder) for a person to look
// at: buttons, check boxes, a label, a textEdit, a failing numEdit with its
// tip, and a message box over it all.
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
  Instance* box = show_message_box(u"The scanner answered. Write the configuration now?", u"Confirm",
                                   kDialogYesNoCancel);
  ASSERT_NE(box, nullptr);
  frame();
  EXPECT_TRUE(save_back_buffer(testing::TempDir() + "controls_page.png"));
  EXPECT_TRUE(is_visible(get_tip_popup()));
}

}  // namespace
}  // namespace kv::ui::test
