// The configuration on the setting pages: which model name and revision it
// belongs to, the page tree and host-interface list the configuration map
// gives that revision, and how value errors reach the user.
//
// Single-threaded (plenzo's thread). The tables are the bound library's
// (scan_tables), read in place.
#pragma once
#include <string>
#include <string_view>

#include "scan/config_tables.h"

namespace plenzo {

// The model name ("KESTRAVON A334") and revision ("1.00.05") of the loaded
// configuration. Whoever reads, opens or makes a configuration sets them.
void set_current_configuration(std::u16string_view model, std::u16string_view revision);
const std::u16string& current_model_name();
const std::u16string& current_revision();

// The first row of the page tree of a model revision, or null (null
// revision, model or version not in the map, a tree number outside the
// table). A version whose name holds "above" matches a revision on its
// first four characters, any other version only exactly.
const kv::scan::TreeRow* find_model_tab_list(const char16_t* model, const char16_t* revision);
// The host-interface list of a model revision (32 names, the first empty
// one ends it), or null. "above" versions match on three characters here.
const kv::scan::HostName* find_model_version_data(const char16_t* model, const char16_t* revision);
// The same for the current configuration.
const kv::scan::TreeRow* current_tab_list();
const kv::scan::HostName* current_host_list();

// The host-list table of the bound library (its GetHostInterfaceData), or
// null when it cannot be reached.
const kv::scan::HostName* host_interface_table();

// A ConfTab row by tab index, or null outside the table.
const kv::scan::ConfTab* conf_tab(int tab);

// GetTabIDByName of a key (a tab or a host list), -1 for a key the map
// lacks. The library answers 0 for a key it does not hold, so index 0
// counts as absent: a map's first entry of a kind stands for none.
int tab_index_by_name(const char16_t* key);

// Error codes of the value operations go to the handler of the reporter
// that lives (the configuration page's shows its message box); without one
// the text goes to standard error. kPlainVersion: the model has no page tree. The
// operations run from listeners that carry no pointer of their own, so the
// reporter made last is in force; gone, the one made before it is again.
using ValueErrorHandler = void (*)(int code);
class ValueErrorReporter {
 public:
  explicit ValueErrorReporter(ValueErrorHandler handler);
  ~ValueErrorReporter();
  ValueErrorReporter(const ValueErrorReporter&) = delete;
  ValueErrorReporter& operator=(const ValueErrorReporter&) = delete;

 private:
  friend void report_value_error(int code);
  ValueErrorHandler handler_;
  ValueErrorReporter* previous_;
};
void report_value_error(int code);
// "The configuration version is not compatible with your product's
// firmware . Please select the compatible one."
extern const char16_t kNoTabListText[];

}  // namespace plenzo
