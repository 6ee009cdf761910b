// Slots of the combo box family.
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader combo_skin_loader = &load_combo_skin;
const EventHandler combo_create_hook = &combo_box_create;
const EventHandler ecombo_create_hook = &editable_combo_create;

}  // namespace kv::ui
