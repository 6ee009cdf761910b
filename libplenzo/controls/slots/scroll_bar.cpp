// Slots of the scroll bar family.
#include "libplenzo/controls/scrollbar/scroll_bar.h"
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader scroll_bar_skin_loader = &load_scroll_bar_skin;
const EventHandler scroll_bar_part_hook = &scroll_bar_create;

}  // namespace kv::ui
