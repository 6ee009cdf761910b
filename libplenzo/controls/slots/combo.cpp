// Slots of the combo box family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader combo_skin_loader = nullptr;
const EventHandler combo_create_hook = nullptr;
const EventHandler ecombo_create_hook = nullptr;

}  // namespace kv::ui
