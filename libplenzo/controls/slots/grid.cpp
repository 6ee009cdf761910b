// Slots of the Grid family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader grid_skin_loader = nullptr;
const EventHandler grid_create_hook = nullptr;

}  // namespace kv::ui
