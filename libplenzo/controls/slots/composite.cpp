// Slots of the composite reader, editor and barcode panel family.
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/controls/slots.h"

namespace kv::ui {

const EventHandler complex_editor_create_hook = &complex_editor_create;
const EventHandler complex_reader_create_hook = &complex_reader_create;
const EventHandler complex_reader_blue_create_hook = &complex_reader_blue_create;
const EventHandler barcode_panel_create_hook = &barcode_panel_create;

}  // namespace kv::ui
