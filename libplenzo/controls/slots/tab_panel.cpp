// Slots of the tab panel family.
#include "libplenzo/controls/slots.h"
#include "libplenzo/controls/tabpanel/tab_panel.h"

namespace kv::ui {

const EventHandler tab_panel_create_hook = &tab_panel_create;

}  // namespace kv::ui
