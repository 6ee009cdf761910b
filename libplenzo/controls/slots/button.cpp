// Slots of the button family.
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader button_skin_loader = &load_button_skin;
const EventHandler button_create_hook = &button_create;

}  // namespace kv::ui
