// Lookups in the configuration map's tables of the bound library, read in
// place: the [CUSTOM] texts and the tab list (category tree) of a model
// revision. The configuration page, the configuration list and the
// programming sheet use them.
#pragma once
#include "scan/config_tables.h"

namespace kv::plenzo {

// The first [CUSTOM] text cut before its first comma (the product family
// name), in a buffer each call overwrites; "" without tables.
const char16_t* full_data_name();
// The third [CUSTOM] text (several lines), in place; "" without tables.
const char16_t* full_data_product_name();

// The first TreeRow of the tree of the model's revision, or null: the module
// whose name equals `model`, then the first of its versions that matches
// (a name holding "above" on its first four characters, any other name
// exactly). Null for a null revision or model.
const kv::scan::TreeRow* find_model_tab_list(const char16_t* model, const char16_t* revision);

}  // namespace kv::plenzo
