/*
 * Works out, against the TabPages interface, which tab index is a setting tab, which rule pages
 * follow the rule count, what the category tree holds and which page an item opens. Tab names come
 * from ConfTab rows, and pages are found by those names as titles, so page lookups go through
 * tab_name. update_rule_tabs is the core that the rule-count, page-removal and page-added events
 * call.
 */
#include "plenzo/page/tab_pages.h"

#include "plenzo/binding/scan_binding.h"
#include "plenzo/page/page_context.h"
#include "plenzo/rules/batch_rules.h"
#include "plenzo/rules/rule_list_codec.h"
#include "plenzo/values/configuration.h"
#include "scan/plain_errors.h"

namespace plenzo {

using enum kv::scan::PlainErrorCode;

namespace {

constexpr size_t kNameChars = sizeof(kv::scan::ConfTab::name) / sizeof(char16_t);

std::u16string_view bounded(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return {text, n};
}

std::u16string tab_name(int tab) {
  const char16_t* name = tab_name_by_id(tab);
  // Empty when the index is no setting tab, which the callers here treat as no page.
  return name != nullptr ? std::u16string(bounded(name, kNameChars)) : std::u16string();
}

// Removes the page of a tab when it exists.
void remove_page_of(TabPages& pages, int tab) {
  const std::u16string name = tab_name(tab);
  if (name.empty()) return;
  const int index = pages.find(name);
  if (index >= 0) pages.remove(index);
}

}  // namespace

int tab_index(const char16_t* key) { return tab_index_by_name(key); }

const char16_t* tab_name_by_id(int tab) {
  // Tab 0 is what a key the map lacks resolves to: no tab.
  const int last = tab_index(u"TAB_RULE0");
  if (tab < 1 || last < 0 || tab > last) return nullptr;
  const kv::scan::ConfTab* row = conf_tab(tab);
  return row != nullptr && row->index == tab ? row->name : nullptr;
}

int rule_tab_count() {
  const int first = tab_index(u"TAB_RULE1"), last = tab_index(u"TAB_RULE0");
  // E.g. TAB_RULE1 at 40 and TAB_RULE0 at 49 give 10 rule tabs, and rule 3 is then tab 42.
  return first >= 0 && last >= first ? last - first + 1 : 0;
}

int rule_tab(int k) {
  if (k < 1 || k > rule_tab_count()) return -1;
  return tab_index(u"TAB_RULE1") + k - 1;
}

void update_rule_tabs(TabPages& pages, int n) {
  const int rules = rule_tab_count();
  // First drops rules n+1 to the last; a negative n counts as 0, so every rule page goes.
  for (int k = (n < 0 ? 0 : n) + 1; k <= rules; ++k) remove_page_of(pages, rule_tab(k));
  if (n <= 0) return;
  const std::u16string dw = tab_name(tab_index(u"TAB_DW_ST"));
  // p is the page that new rule pages go after; without a TAB_DW_ST page it is -1, which builds at
  // the end.
  int p = dw.empty() ? -1 : pages.find(dw);
  for (int k = 1; k <= n && k <= rules; ++k) {
    const std::u16string name = tab_name(rule_tab(k));
    const int existing = name.empty() ? -1 : pages.find(name);
    // An existing page is taken to sit right after p, so p moves on by one.
    if (existing >= 0) {
      pages.select(existing);
      ++p;
      continue;
    }
    const int built = pages.build(rule_tab(k), p);
    if (built < 0) continue;
    p = built;
    pages.set_close_box(built, false);
  }
}

void on_rule_count_changed(TabPages& pages, std::u16string_view combo_text) {
  update_rule_tabs(pages, parse_rule_number(combo_text));
}

void on_rule_tab_selected(TabPages& pages, int index) {
  const std::u16string dw = tab_name(tab_index(u"TAB_DW_ST"));
  // Only the removal of the TAB_DW_ST page clears the rule pages; any other index does nothing.
  if (dw.empty() || index < 0 || pages.title(index) != dw) return;
  update_rule_tabs(pages, 0);
}

int after_setting_page_added(TabPages& pages, int tab, bool second_generation) {
  const int first = tab_index(second_generation ? u"TAB_DW_ST" : u"TAB_DW_2_0");
  const int rule1 = tab_index(u"TAB_RULE1");
  // Answers 0 outside the range or when a key is missing. The count comes from rule_count over the
  // bound library's rows.
  if (first < 0 || rule1 < 0 || tab < first || tab >= rule1) return 0;
  BoundSettingRows rows;
  update_rule_tabs(pages, rule_count(rows));
  return 1;
}

void refresh_batch_tab(TabPages* pages, SettingRows& rows) {
  if (pages != nullptr) {
    remove_page_of(*pages, tab_index(u"TAB_BATCH"));
    if (auto removed = batch_page_removed_hook()) removed();
  }
  // Runs with or without a panel, so the batch elements are always cleared.
  store_batch_row(rows, 0);
}

std::vector<CategoryItem> category_tree_items(const kv::scan::TreeRow* tab_list) {
  std::vector<CategoryItem> items;
  if (tab_list == nullptr) return items;
  int top = -1;
  for (int r = 0; r < kv::scan::kTreeRows; ++r) {
    const kv::scan::TreeRow& row = tab_list[r];
    const std::u16string_view text = bounded(row.text, sizeof row.text / sizeof(char16_t));
    if (text.empty()) break;
    CategoryItem item;
    item.text.assign(text);
    item.group = row.tab < 0;
    item.tab = row.tab < 0 ? -1 : row.tab;
    // A nonzero value marks a top-level row. E.g. rows A (value 1), B, C, D (value 1), E give B
    // and C parent 0 and E parent 3; rows before the first top-level row stay at the root.
    if (row.value != 0) {
      item.parent = -1;
      top = static_cast<int>(items.size());
    } else {
      item.parent = top;
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<CategoryItem> current_category_tree() {
  const kv::scan::TreeRow* list = current_tab_list();
  // The error is reported and the empty tree is still answered.
  if (list == nullptr) report_value_error(kPlainVersion);
  return category_tree_items(list);
}

std::vector<std::u16string> host_page_rows() {
  std::vector<std::u16string> rows;
  const kv::scan::HostName* hosts = current_host_list();
  if (hosts == nullptr) return rows;
  for (int i = 0; i < kv::scan::kHostListNames; ++i) {
    const std::u16string_view entry = bounded(hosts[i], kv::scan::kHostNameChars);
    if (entry.empty()) break;
    rows.emplace_back(entry);
  }
  return rows;
}

std::vector<int32_t> setting_page_rows(int tab) {
  std::vector<int32_t> ids;
  const kv::scan::ConfTab* row = conf_tab(tab);
  // Only a row whose index field equals the tab counts.
  if (row == nullptr || row->index != tab) return ids;
  for (int i = 0; i < 64 && row->cells[i] != 0; ++i) ids.push_back(row->cells[i]);
  return ids;
}

std::vector<GridColumn> grid_columns(int tab) {
  // The single host column is as wide as the other two columns together: 250 + 285 = 535.
  if (tab >= 0 && tab == tab_index(u"TAB_HOST")) return {GridColumn{u"Selected Options", 535, 0, false, 0, false}};
  return {GridColumn{u"Configurable Items", 250, 145, true, 0x15428BFFu, false},
          GridColumn{u"Selected Options", 285, 125, false, 0, true}};
}

int open_category_item(TabPages& pages, const CategoryItem& item) {
  // The Batch page is never built here; without one, the answer is -1.
  if (item.text == u"Batch") {
    const int index = pages.find(u"Batch");
    if (index >= 0) pages.select(index);
    return index;
  }
  if (item.tab < 0) return -1;
  const std::u16string name = tab_name(item.tab);
  if (name.empty()) return -1;
  const int index = pages.find(name);
  if (index >= 0) {
    pages.select(index);
    return index;
  }
  return pages.build(item.tab, -1);
}

int item_for_page_title(const std::vector<CategoryItem>& items, std::u16string_view title) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].text == title) return static_cast<int>(i);
  return -1;
}

}  // namespace plenzo
