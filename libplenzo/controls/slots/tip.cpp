// Slots of the tip popup family.
#include "libplenzo/controls/slots.h"
#include "libplenzo/controls/tip/tip_popup.h"

namespace kv::ui {

void (*const tip_popup_creator)() = &create_tip_popup;

}  // namespace kv::ui
