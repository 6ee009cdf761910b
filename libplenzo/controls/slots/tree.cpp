// Slots of the tree view family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader tree_skin_loader = nullptr;
const EventHandler tree_part_hook = nullptr;

}  // namespace kv::ui
