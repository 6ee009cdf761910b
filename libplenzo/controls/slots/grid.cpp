// Slots of the Grid family.
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader grid_skin_loader = &load_grid_skin;
const EventHandler grid_create_hook = &grid_create;

}  // namespace kv::ui
