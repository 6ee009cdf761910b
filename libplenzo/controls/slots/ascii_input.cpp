// Slots of the ASCII input family.
#include "libplenzo/controls/asciiinput/ascii_input.h"
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler ascii_input_create_hook = &ascii_input_create;

}  // namespace kv::ui
