// Slots of the panel, radio and progress bar family.
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader panel_skin_loader = &load_panel_skin;
const EventHandler panel_create_hook = &panel_create;
const EventHandler radio_create_hook = &radio_create;
const EventHandler progress_bar_create_hook = &progress_bar_create;

}  // namespace kv::ui
