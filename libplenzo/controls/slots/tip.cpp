// Slots of the tip popup family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

void (*const tip_popup_creator)() = nullptr;

}  // namespace kv::ui
