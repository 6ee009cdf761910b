// Slots of the dialog family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const SkinLoader dialog_skin_loader = nullptr;
const EventHandler dialog_create_hook = nullptr;

}  // namespace kv::ui
