// Slots of the numEdit family.
#include "libplenzo/controls/slots.h"
#include "libplenzo/controls/textedit/text_edit.h"

namespace kv::ui {

const EventHandler numedit_create_hook = &num_edit_create;

}  // namespace kv::ui
