// Slots of the dialog family.
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader dialog_skin_loader = &load_dialog_skin;
const EventHandler dialog_create_hook = &dialog_create;

}  // namespace kv::ui
