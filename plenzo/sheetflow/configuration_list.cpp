// The walk over the configuration and the "Configurations List" text file.
#include "plenzo/sheetflow/configuration_list.h"

#include <cstdio>
#include <string>
#include <vector>

#include "libplenzo/host/host.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/rules/batch_rules.h"
#include "plenzo/rules/rule_list_codec.h"
#include "plenzo/sheetflow/configuration_services.h"
#include "scan/plain_errors.h"
#include "sheets/replace_file.h"

namespace plenzo {

using enum kv::scan::PlainErrorCode;

namespace {

// kTabCells bounds a ConfTab's cell list, kNameChars bounds every name and caption field, and
// kCaptionWidth is the padded width of a caption in a list line.
constexpr size_t kCaptionWidth = 50;
constexpr int kTabCells = 64;
constexpr size_t kNameChars = 64;

// Stops at the first NUL or at `capacity`, whichever comes first. For example, a 64-character name
// that fills its field with no terminator reads as length 64 and stays within the field.
std::u16string_view field(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return {text, n};
}

// The settings of a tab, in cell-list order, up to the first empty cell.
template <typename F>
void for_each_setting(SettingRows& rows, const kv::scan::ConfTab& tab, F&& f) {
  // A zero cell id ends the list. An id that rows.row cannot resolve is skipped without ending it.
  for (int i = 0; i < kTabCells && tab.cells[i] != 0; ++i)
    if (const kv::scan::SettingCell* cell = rows.row(tab.cells[i])) f(*cell);
}

bool is_tab(int32_t index) { return index >= 0 && index < kv::scan::kConfTabRows; }

// Text in the system code page through wide_to_ansi.
std::string ansi(std::u16string_view text) {
  const std::u16string s(text);
  std::vector<char> buf(s.size() * 8 + 1, '\0');
  // The buffer allows 8 bytes per UTF-16 unit plus a terminator. The result is taken as a count
  // that includes the terminator, so n - 1 bytes are kept; n <= 0 gives an empty string.
  const int n = kv::host::wide_to_ansi(s.c_str(), buf.data());
  return n > 0 ? std::string(buf.data(), static_cast<size_t>(n - 1)) : std::string();
}

class TextListWriter : public ConfigurationListVisitor {
 public:
  // Each report becomes one line ending in CR LF. The line is converted to the system code page as
  // it is added.
  void line(std::u16string_view text) {
    out += ansi(text);
    out += "\r\n";
  }
  void tab(std::u16string_view heading) override { line(heading); }
  void setting(const kv::scan::SettingCell& cell) override { line(configuration_list_line(cell)); }
  void rule_tab(std::u16string_view name, int) override { line(name); }
  void rule_setting(const kv::scan::SettingCell& cell) override { line(configuration_list_line(cell)); }
  void batch_reading(std::u16string_view heading) override { line(heading); }
  void element(int e) override { line(element_heading(e)); }
  void element_setting(const kv::scan::SettingCell& cell) override { line(configuration_list_line(cell)); }

  std::string out;
};

}  // namespace

ConfigurationListTables bound_list_tables(const ConfigurationServices& services, SettingRows& rows) {
  ConfigurationListTables t;
  t.tab_list = services_tab_list(services);
  t.tabs = scan_tables().tabs;
  t.rows = &rows;
  // Without GetTabIDByName all three indices stay 0. The walk then skips every expansion, because
  // no tab is below 0 and every tab is at or above 0.
  if (auto tab_id = scan_binding().GetTabIDByName) {
    t.dw_tab = tab_id(u"TAB_DW_ST");
    t.rule1_tab = tab_id(u"TAB_RULE1");
    t.rule0_tab = tab_id(u"TAB_RULE0");
  }
  return t;
}

void walk_configuration_list(const ConfigurationListTables& t, ConfigurationListVisitor& v) {
  // The walk does nothing if any of the three tables is missing.
  if (!t.tab_list || !t.tabs || !t.rows) return;
  SettingRows& rows = *t.rows;
  const int rules = rule_count(rows);
  // If TAB_RULE0 comes after TAB_RULE1, it bounds the expansion; otherwise the last ConfTab row
  // does. For example, with rule1 20, rule0 27 and 10 rules, tabs 20 to 27 are listed and the
  // expansion stops with expanded at 8.
  const int32_t last_rule_tab = t.rule0_tab > t.rule1_tab ? t.rule0_tab : kv::scan::kConfTabRows - 1;
  int expanded = 0;  // once per walk: a second data-formatting tab adds no rules
  for (int r = 0; r < kv::scan::kTreeRows; ++r) {
    const kv::scan::TreeRow& row = t.tab_list[r];
    const std::u16string_view heading = field(row.text, kNameChars);
    // The first empty heading ends the tree. A row with a negative tab index is a heading only and
    // is skipped.
    if (heading.empty()) break;
    if (row.tab < 0) continue;
    // This check comes before is_tab, so a Batch Reading row with any non-negative tab index ends
    // the walk of the tabs.
    if (heading.find(u"Batch Reading") != std::u16string_view::npos) {
      v.batch_reading(heading);
      break;
    }
    if (!is_tab(row.tab)) continue;
    v.tab(heading);
    for_each_setting(rows, t.tabs[row.tab], [&](const kv::scan::SettingCell& c) { v.setting(c); });
    // Only a tab from dw_tab up to, but not including, rule1_tab expands. `expanded` is never
    // reset, so a later such tab resumes where the first stopped and adds nothing once the count
    // or the bound was reached.
    if (row.tab < t.dw_tab || row.tab >= t.rule1_tab) continue;
    for (; expanded < rules; ++expanded) {
      const int32_t index = t.rule1_tab + expanded;
      if (index > last_rule_tab || !is_tab(index)) break;
      const kv::scan::ConfTab& rule = t.tabs[index];
      v.rule_tab(field(rule.name, kNameChars), expanded);
      for_each_setting(rows, rule, [&](const kv::scan::SettingCell& c) { v.rule_setting(c); });
    }
  }

  // A group size of 0 or less means there are no batch rows. Element e's three settings are at
  // first + (e - 1) * group + 0, 1 and 2. For example, with group 4 and first 500, Element02 reads
  // 504, 505 and 506.
  const int group = batch_group_size(rows);
  if (group <= 0) return;
  const int32_t first = rows.id_by_name(u"ID_BATRULE_BARCODE");
  const int count = batch_element_count();
  for (int e = 0; e < count; ++e) {
    v.element(e + 1);
    for (int j = 0; j < 3; ++j)
      if (const kv::scan::SettingCell* cell = rows.row(first + e * group + j)) v.element_setting(*cell);
  }
}

std::u16string element_heading(int e) {
  char narrow[24];
  // For example, 3 gives "Element03". The ASCII text is widened one char at a time.
  std::snprintf(narrow, sizeof narrow, "Element%02d", e);
  return std::u16string(narrow, narrow + std::char_traits<char>::length(narrow));
}

std::u16string_view setting_caption(const kv::scan::SettingCell& cell) { return field(cell.caption, kNameChars); }

std::u16string_view listed_value(const kv::scan::SettingCell& cell) {
  const std::u16string_view user = user_text(cell);
  return user.empty() ? current_text(cell) : user;
}

std::u16string configuration_list_line(const kv::scan::SettingCell& cell) {
  std::u16string line = u"  - ";
  const std::u16string_view caption = setting_caption(cell);
  line += caption;
  // Short captions are padded to 50 characters and longer ones are kept whole. A 12-character
  // caption, for example, gets 38 blanks.
  if (caption.size() < kCaptionWidth) line.append(kCaptionWidth - caption.size(), u' ');
  line += u" : ";
  line += listed_value(cell);
  return line;
}

int write_configuration_list(const ConfigurationServices& services, const char16_t* path) {
  BoundSettingRows rows;
  const ConfigurationListTables tables = bound_list_tables(services, rows);
  // This check comes before the file is opened, so a model without a tab list shows the error and
  // creates no file.
  if (!tables.tab_list) {
    show_configuration_error(services, kPlainVersion);
    return -1;
  }
  kv::sheet::ReplacingFile file(path ? kv::host::native_path(path) : std::string());
  if (!file.ok()) return kPlainCreateFailed;

  TextListWriter writer;
  std::u16string title = u"\t";
  title += full_data_name();
  title += u" ";
  title += services_model_name(services);
  title += u" ";
  title += services_revision(services);
  // The title line is a tab, the family name, the model name and the revision, separated by
  // blanks. A heading and 90 dashes follow.
  writer.line(title);
  writer.line(u"\tConfigurations List");
  writer.line(std::u16string(90, u'-'));
  walk_configuration_list(tables, writer);
  // The whole text is built in memory first. Both the write and the commit must succeed for 0.
  if (!file.write(writer.out) || !file.commit()) return kPlainShortWrite;
  return 0;
}

}  // namespace plenzo
