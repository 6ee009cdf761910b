// Slots of the scroll bar family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader scroll_bar_skin_loader = nullptr;
const EventHandler scroll_bar_part_hook = nullptr;

}  // namespace kv::ui
