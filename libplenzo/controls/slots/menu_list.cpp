// Slots of the menu list family.
#include "libplenzo/controls/menulist/menu_list.h"
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler menu_list_create_hook = &menu_list_create;

}  // namespace kv::ui
