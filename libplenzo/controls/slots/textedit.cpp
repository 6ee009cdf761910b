// Slots of the textEdit family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler textedit_create_hook = nullptr;

}  // namespace kv::ui
