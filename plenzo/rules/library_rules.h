// The rule list and the batch rules between the rows and the bound library,
// as the end of loading and storing a configuration does it.
#pragma once
#include "plenzo/rules/setting_rows.h"

namespace plenzo {

// Decodes a copy of the library's formatting image (get_Ferroquill) into the
// rule settings and, when get_BatchRule is bound, a copy of its batch area
// into the batch settings.
void load_rules_from_library(SettingRows& rows);
// Encodes the rule settings into put_Ferroquill (not when the list does not
// fit) and, when put_BatchRule is bound, the batch settings into it.
// Answers the rule list's length (0 when nothing was stored).
int store_rules_to_library(SettingRows& rows);

}  // namespace plenzo
