// Slots of the textEdit family.
#include "libplenzo/controls/slots.h"
#include "libplenzo/controls/textedit/text_edit.h"

namespace kv::ui {

const EventHandler textedit_create_hook = &text_edit_create;

}  // namespace kv::ui
