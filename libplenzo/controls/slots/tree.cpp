// Slots of the tree view family.
#include "libplenzo/controls/slots.h"
#include "libplenzo/controls/tree/tree_view.h"

namespace kv::ui {

const SkinLoader tree_skin_loader = &load_tree_skin;
const EventHandler tree_part_hook = &tree_view_create;

}  // namespace kv::ui
