// The configuration map's [CUSTOM] texts, read in place from the bound
// library's family table. The configuration page, the configuration list
// and the programming sheet use them.
#pragma once
#include "scan/config_tables.h"

namespace plenzo {

// The first [CUSTOM] text cut before its first comma (the product family
// name), in a buffer each call overwrites; "" without tables.
const char16_t* full_data_name();
// The third [CUSTOM] text (several lines), in a static copy; "" without tables.
const char16_t* full_data_product_name();

}  // namespace plenzo
