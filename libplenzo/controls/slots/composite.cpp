// Slots of the composite reader, editor and barcode panel family: empty until that control is built.
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler complex_editor_create_hook = nullptr;
const EventHandler complex_reader_create_hook = nullptr;
const EventHandler complex_reader_blue_create_hook = nullptr;
const EventHandler barcode_panel_create_hook = nullptr;

}  // namespace kv::ui
