// Push buttons and check boxes: instances of "BT_CTL" drawn from button.def.
// A push button shows a three-slice background in one of four looks
// (normal, hover, pressed, disabled), its label, an optional icon and a
// focus rectangle; a check box shows a check mark instead. Both raise
// NT_CLICKED, and NT_ESCAPE for the Escape key while focused.
#pragma once
#include <cstdint>

#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// Style bits.
constexpr uint32_t kButtonCheckBox = 0x2;
constexpr uint32_t kButtonIcon = 0x40;        // icon left of the label
constexpr uint32_t kButtonBackground = 0x80;  // a background picture
constexpr uint32_t kButtonLabelLeft = 0x100, kButtonLabelRight = 0x200;  // both: centred
constexpr uint32_t kButtonLabelTop = 0x400, kButtonLabelBottom = 0x800;  // both: centred

// Skin classes of button.def.
constexpr int32_t kButtonLabelClass = 0x6100;
constexpr int32_t kCheckMarkOn = 0x6101, kCheckMarkOff = 0x6102;
constexpr int32_t kButtonSlices = 0x6103;
constexpr int32_t kFocusPieceH = 0x6104, kFocusPieceV = 0x6105;

// Child ids.
constexpr int32_t kButtonBackgroundId = 0x3FFC, kButtonIconId = 0x3FFD, kButtonLabelId = 0x3FFE,
                  kButtonFocusId = 0x3FFF;

// The control data of a "BT_CTL" instance (stage pool, zeroed).
struct ButtonRecord {
  Instance* instance;
  Instance* parent;
  Instance* label;
  Instance* background;  // style 0x80 only
  Instance* icon;        // style 0x40 only
  Instance* focus;
  int32_t icon_x, icon_y, icon_width, icon_height;
  int32_t clip_x0, clip_y0, clip_x1, clip_y1;
  int32_t margin;  // 3 for push buttons, 0 for check boxes
  uint32_t style;
  int32_t x, y, width, height;
  int32_t label_x, label_y, label_width, label_height;
  int32_t focus_x, focus_y, focus_width, focus_height;
  int32_t mark_x, mark_y;
  int32_t checked;
  int32_t disabled;
};

// Null when the parent is null or a shape or bitmap, or when a class it
// needs is not registered.
Instance* create_button(Instance* parent, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
                        int32_t id, const char16_t* text, int32_t icon_class, int32_t background_class);
Instance* create_check_box(Instance* parent, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
                           int32_t id, const char16_t* text);
ButtonRecord* button_record(Instance* button);

int32_t button_set_size(Instance* button, int32_t width, int32_t height);  // 1
int32_t button_get_size(Instance* button, int32_t* width, int32_t* height);  // 1
// 1 when the button was enabled before.
int32_t button_enable(Instance* button, int32_t enable);
void button_set_text(Instance* button, const char16_t* text);
// At most max_bytes of the label's characters, no terminator; the count copied.
int32_t button_get_text(Instance* button, char16_t* out, int32_t max_bytes);
int32_t is_checked(Instance* button);
void set_checked(Instance* button, int32_t value);

// button.def: the unit height (one row of the slices), class 0x6100 from the
// first font entry; the first two fonts' colours label enabled and disabled
// buttons.
void load_button_skin(const SkinProperty* block);
int32_t button_unit_height();
Rgba button_label_colour(bool enabled);

// The create hook and message procedure of "BT_CTL".
int32_t button_create(int32_t event, Instance* button, intptr_t x, intptr_t y);
intptr_t button_proc(int32_t message, Instance* sender, Instance* button, intptr_t p, intptr_t n);

}  // namespace kv::ui
