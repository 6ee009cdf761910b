// Slots of the print dialog family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler print_dialog_create_hook = nullptr;

}  // namespace kv::ui
