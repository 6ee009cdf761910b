// What the configuration list and the programming-sheet flow take from the
// parts of plenzo that own them: the document state (model name, revision,
// their tab list, whether the configuration came from a scanner), the
// setting values to and from the library, the default checks and the error
// box. The configuration page builds the table and gives it to the list,
// the document commands and the sheet flow; an empty entry is skipped (a
// text then reads as empty, a check as 0, the tab list as none).
#pragma once
#include <functional>

#include "scan/config_tables.h"

namespace plenzo {

struct ConfigurationServices {
  std::function<const char16_t*()> model_name;        // the current configuration's model name
  std::function<const char16_t*()> revision;          // and its revision
  // The tab list (page tree) of that model revision in the map, or null.
  std::function<const kv::scan::TreeRow*()> tab_list;
  std::function<int()> came_from_scanner;             // 1 when it was read from a scanner
  std::function<void()> store_settings_to_device;     // the shown values into the library
  std::function<void()> refresh_default_flags;        // is_setting_changed(0): every at-default flag
  std::function<int()> has_changed_interface_settings;
  std::function<void(int code)> show_error_message;   // the error box of a code (nothing for 0)
};

// Shorthands that skip an empty entry.
const char16_t* services_model_name(const ConfigurationServices& services);
const char16_t* services_revision(const ConfigurationServices& services);
const kv::scan::TreeRow* services_tab_list(const ConfigurationServices& services);
void show_configuration_error(const ConfigurationServices& services, int code);

}  // namespace plenzo
