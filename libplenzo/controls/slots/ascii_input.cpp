// Slots of the ASCII input family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler ascii_input_create_hook = nullptr;

}  // namespace kv::ui
