// Slots of the numEdit family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler numedit_create_hook = nullptr;

}  // namespace kv::ui
