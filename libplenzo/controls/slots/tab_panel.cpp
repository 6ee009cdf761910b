// Slots of the tab panel family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler tab_panel_create_hook = nullptr;

}  // namespace kv::ui
