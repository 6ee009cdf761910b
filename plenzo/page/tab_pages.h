// The tab pages of the configuration page as the page logic sees them, and
// the decisions around them: which tab is a setting tab, which page a
// category-tree item opens, which item follows a selected page, and the
// rule pages that follow the rule count.
//
// The tab panel itself is a control; TabPages is the part of it that this
// logic drives (its messages 1, 2, 4, 5, 8 and 16), so the logic runs and is
// tested without drawing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plenzo/rules/setting_rows.h"
#include "scan/config_tables.h"

namespace plenzo {

class TabPages {
 public:
  virtual ~TabPages() = default;
  virtual int page_count() = 0;
  // Index of the page with that title, -1 when none (message 8).
  virtual int find(std::u16string_view title) = 0;
  virtual std::u16string title(int index) = 0;  // message 16
  virtual void remove(int index) = 0;           // message 2
  virtual void select(int index) = 0;           // message 4
  virtual void set_close_box(int index, bool on) = 0;  // message 5
  // build_grid_page: builds the page of a setting tab after `position` (-1:
  // at the end) and answers its index, -1 when the tab is no setting tab.
  virtual int build(int tab, int position) = 0;
};

// The ConfTab name of a tab index, when the index is a setting tab (1 ..
// index of TAB_RULE0) with a row; null otherwise.
const char16_t* tab_name_by_id(int tab);
// The index of a tab key, -1 when the map lacks it.
int tab_index(const char16_t* key);

// Rule tabs: TAB_RULE1 .. TAB_RULE0, consecutive. Rule k (from 1) is
// TAB_RULE1 + k - 1; none when the map lacks either key.
int rule_tab_count();
int rule_tab(int k);

// Shows the pages of rules 1 to n behind the page of TAB_DW_ST (selecting
// those that exist, building the others without close boxes) and removes
// the pages of the rules after n.
void update_rule_tabs(TabPages& pages, int n);
// ID_DW_RULE changed: its combo text "Rule n" gives the count ("No Rule" 0).
void on_rule_count_changed(TabPages& pages, std::u16string_view combo_text);
// The panel is about to remove page `index`: the page of TAB_DW_ST takes
// every rule page with it.
void on_rule_tab_selected(TabPages& pages, int index);
// A page of a data-formatting tab (TAB_DW_ST up to TAB_RULE1; with the
// first-generation library TAB_DW_2_0 up to TAB_RULE1) was added: the rule
// pages of the current rule count follow it. Answers 1 for such a tab.
int after_setting_page_added(TabPages& pages, int tab, bool second_generation);

// Removes the batch page (titled with TAB_BATCH's name) when it exists,
// then runs the installed context's batch_page_removed (page_context.h), and
// clears all batch elements.
void refresh_batch_tab(TabPages* pages, SettingRows& rows);

// The category tree of a tab list, as items in insertion order.
struct CategoryItem {
  std::u16string text;
  int32_t tab = -1;    // the user value: the tab index, -1 for a group
  int parent = -1;     // index of the parent item, -1 at the root
  bool group = false;  // has children
};
// Top-level rows go to the root and become the parent of the rows after
// them; other rows are the last child of the most recent top-level item (at
// the root while there is none). Empty without a list.
std::vector<CategoryItem> category_tree_items(const kv::scan::TreeRow* tab_list);

// The category tree of the current model and revision; without a tab list
// it is empty and error 3 is reported (report_value_error).
std::vector<CategoryItem> current_category_tree();

// The rows of a page: the host page lists the current model revision's host
// interfaces (up to the first empty entry), a setting page its tab's cell
// ids in list order (up to the first 0). Empty for a tab with no row.
std::vector<std::u16string> host_page_rows();
std::vector<int32_t> setting_page_rows(int tab);

// The grid columns of a tab's page: the host page one "Selected Options"
// column; every other page "Configurable Items" (bold, R 21 G 66 B 139) and
// the editor column "Selected Options".
struct GridColumn {
  std::u16string title;
  int width = 0;
  int min_width = 0;  // 0: none set
  bool bold = false;
  uint32_t rgba = 0;  // title colour R, G, B, A from the high byte; 0: the grid's
  bool editor = false;
};
std::vector<GridColumn> grid_columns(int tab);

// The page's seven buttons in creation order: id, label and x (all at y 430,
// 97 x 24); Nulvo starts disabled.
struct PageButton {
  int id;
  const char16_t* label;
  int x;
};
inline constexpr PageButton kPageButtons[] = {{4, u"Apply", 33},    {5, u"List", 136},    {10, u"Nulvo", 285},
                                              {6, u"Reset", 390},   {8, u"Save As", 495}, {7, u"Save", 600},
                                              {9, u"Quit", 704}};
inline constexpr int kPageButtonY = 430;

// What selecting a category item does: "Batch" selects a page titled
// "Batch" (nothing else); another item with a tab selects the page of the
// tab's name or builds it at the end. Answers the page index, -1 when
// nothing opened.
int open_category_item(TabPages& pages, const CategoryItem& item);
// The first item (depth first, that is insertion order) whose text equals a
// page title, -1 when none.
int item_for_page_title(const std::vector<CategoryItem>& items, std::u16string_view title);

}  // namespace plenzo
