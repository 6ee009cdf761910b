// The configuration list: every setting of the current model's tabs with its
// value, tab by tab, the data-formatting rules after their tab, then the
// batch-reading elements. One walk serves the "Configurations List" text
// file and the list pages of the programming sheet.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "plenzo/rules/setting_rows.h"
#include "plenzo/sheetflow/configuration_services.h"
#include "scan/config_tables.h"

namespace plenzo {

// The tables a walk reads.
struct ConfigurationListTables {
  const kv::scan::TreeRow* tab_list = nullptr;  // the model revision's tree; null: no list
  const kv::scan::ConfTab* tabs = nullptr;      // the ConfTab table
  SettingRows* rows = nullptr;
  int32_t dw_tab = 0;     // index of TAB_DW_ST
  int32_t rule1_tab = 0;  // index of TAB_RULE1 (rule k is TAB_RULE1 + k - 1)
  int32_t rule0_tab = 0;  // index of TAB_RULE0, the last rule tab
};

// The bound library's tables for the current model name and revision (the
// services' tab list), read through the caller's rows.
ConfigurationListTables bound_list_tables(const ConfigurationServices& services, SettingRows& rows);

// What the walk reports, in order.
class ConfigurationListVisitor {
 public:
  virtual ~ConfigurationListVisitor() = default;
  // A tab of the list (a tree row with a tab index), before its settings.
  virtual void tab(std::u16string_view heading) = 0;
  virtual void setting(const kv::scan::SettingCell& cell) = 0;
  // Rule tab k (from 0) of the expansion after a data-formatting tab, then
  // its settings.
  virtual void rule_tab(std::u16string_view name, int k) = 0;
  virtual void rule_setting(const kv::scan::SettingCell& cell) = 0;
  // The first row holding "Batch Reading": the walk of the tabs ends here.
  virtual void batch_reading(std::u16string_view heading) = 0;
  // Batch element e (from 1), then its barcode, length and character settings.
  virtual void element(int e) = 0;
  virtual void element_setting(const kv::scan::SettingCell& cell) = 0;
};

// Walks the tabs of the tab list (rows with a tab index, up to the first
// empty text), the rule expansion (once per walk, after the first tab from
// TAB_DW_ST up to TAB_RULE1; rule count of ID_DW_RULE) and the batch
// elements in use. Nothing without a tab list.
void walk_configuration_list(const ConfigurationListTables& tables, ConfigurationListVisitor& visitor);

// A setting's caption, bounded by its field.
std::u16string_view setting_caption(const kv::scan::SettingCell& cell);
// A setting's value as the list shows it: the user text when not empty,
// else the current text.
std::u16string_view listed_value(const kv::scan::SettingCell& cell);

// "Element%02d" of a batch element number.
std::u16string element_heading(int e);

// One setting line of the text file and the dialog: "  - ", the caption
// padded with blanks to 50 characters, " : ", the value.
std::u16string configuration_list_line(const kv::scan::SettingCell& cell);

// Writes the "Configurations List" text file (system code page, CR LF) at a
// UTF-16 path: 0 written; kPlainCreateFailed the file cannot be created;
// kPlainShortWrite a write failed (the file at the path is left as it was);
// -1 the model has no tab list (error kPlainVersion shown, no file).
int write_configuration_list(const ConfigurationServices& services, const char16_t* path);

}  // namespace plenzo
