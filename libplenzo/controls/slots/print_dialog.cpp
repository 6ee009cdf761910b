// Slots of the print dialog family.
#include "libplenzo/controls/printdlg/print_dialog.h"
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler print_dialog_create_hook = &print_dialog_create;

}  // namespace kv::ui
