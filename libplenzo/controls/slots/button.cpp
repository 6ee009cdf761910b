// Slots of the button family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader button_skin_loader = nullptr;
const EventHandler button_create_hook = nullptr;

}  // namespace kv::ui
