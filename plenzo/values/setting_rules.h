// The special settings that loading and storing values rely on: the
// host-interface codes of the host page's rows, the symbology-identifier
// settings, and the rule that keeps the serial and keyboard record suffixes
// consistent. The page handlers that use them as well come with the pages.
#pragma once
#include <cstdint>
#include <string_view>

#include "plenzo/rules/setting_rows.h"
#include "scan/config_tables.h"

namespace plenzo {

// GetIDByName of a setting key, 0 for a key the map lacks (the library
// answers 1000, the first row, for those; a special setting is never the
// map's first row).
int32_t setting_id(SettingRows& rows, const char16_t* key);

// Position of a text among a row's "|"-separated options, counted from 0;
// the count of options when none equals it. With `cut_at_backslash` each
// option is compared up to its first '\' (combo-box rows, whose options may
// carry a second text after it).
int option_index(const kv::scan::SettingCell& cell, std::u16string_view text, bool cut_at_backslash);
// The index a stored value takes: combo-box rows compare their options cut
// at the first '\', other rows whole.
int stored_option_index(const kv::scan::SettingCell& cell);

// 1 when the current model revision has the named host list
// (IsHostInterface_UNI), else 0. The library names lists by the same
// index as keys and answers for a list the map lacks as for its first one,
// so the map's first host list counts as none.
int model_has_host_list(const char16_t* list);

// The host code of a host-page row and back. The first host list of
// HOST_SE1, HOST_SE9, HOST_FM1, HOST_FM9, HOST_2DA, HOST_FA1, HOST_FA9 that
// the model has decides the codes; HOST_2DA and no list at all use the row
// number. A row beyond the codes, and a code the list lacks, map to
// themselves.
int host_entry_for_option(int row);
int host_entry_for_value(int code);

// 1 when the setting is on the symbology-identifier tab ("TAB_SYMID_2DA"
// with the second-generation library, "TAB_SYMID_2D" with the first).
int symbology_id_tab_index(int32_t id);
// Reads the identifier byte of such a setting into its row: the user text
// its display form, option 0 when the options hold "Default '<byte>'",
// else option 1. Answers 1 when the setting is one, else 0.
int load_symbology_ids(SettingRows& rows, int32_t id);
// Writes the first byte of such a setting's user text (0 when empty).
// Answers 1 when the setting is one, else 0.
int store_symbology_ids(SettingRows& rows, int32_t id);

// Makes the other record suffix follow `id` (ID_SERI_SUFFIX or
// ID_KB_SUFFIX) and sets its modified flag. Any other id does nothing.
void sync_record_suffix(SettingRows& rows, int32_t id);

}  // namespace plenzo
