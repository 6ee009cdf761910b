// The data-formatting rule editors as dialogs: the six cell handlers a rule
// page's combo cells are wired to (NT_SELECTED of the cell's combo box,
// target the setting grid), the dialogs they open, and Barcode Selection,
// which a batch element's barcode cell opens in single-choice mode.
//
// The setting grid's rows are bound to the setting rows (column 1 is the
// row's current text); a handler finds its rule from the row its cell
// edits. Each dialog but Barcode Selection is built once and reused; the
// dialogs and their state belong to the stage that holds the dialog layer.
#pragma once
#include <cstdint>

#include "libplenzo/core/stage/stage.h"

namespace plenzo {

using kv::ui::Instance;

// Cell handlers (ListenerProc): (notification, combo cell, setting grid, p, n).
intptr_t on_rule_barcode_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t);
intptr_t on_ascii_range_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t);
intptr_t on_data_match_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t);
intptr_t on_original_field_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t);
intptr_t on_add_field_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t);
intptr_t on_transmission_cell(int32_t, Instance* cell, Instance* grid, intptr_t, intptr_t);

// Barcode Selection on the setting row `id`: multiple choice (up to 3) for a
// rule, single choice for a batch element; filled from the row's user text
// and shown. The setting grid is redrawn after OK and Cancel.
Instance* open_barcode_selection(Instance* setting_grid, int32_t id, bool multiple);

// The dialogs on the layer, built on first use (null before); for tests
// and pictures.
Instance* barcode_selection_dialog();
Instance* ascii_range_dialog();
Instance* data_match_dialog();
Instance* original_field_dialog();
Instance* add_field_dialog();
Instance* transmission_dialog();

}  // namespace plenzo
