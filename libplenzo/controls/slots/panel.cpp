// Slots of the panel, radio and progress bar family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader panel_skin_loader = nullptr;
const EventHandler panel_create_hook = nullptr;
const EventHandler radio_create_hook = nullptr;
const EventHandler progress_bar_create_hook = nullptr;

}  // namespace kv::ui
