// Slots of the menu list family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler menu_list_create_hook = nullptr;

}  // namespace kv::ui
