// The configuration page: container, category tree in its panel, the tab
// panel with the setting pages bound in place to scan's rows, the seven
// buttons and their commands.
#include "plenzo/app/config_page.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/tabpanel/tab_panel.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tree/tree_view.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/host/host.h"
#include "plenzo/app/app_views.h"
#include "plenzo/app/main_window.h"
#include "plenzo/app/window_state.h"
#include "plenzo/batchui/batch_page.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/documents/documents.h"
#include "plenzo/handlers/setting_handlers.h"
#include "plenzo/handlers/ui/grid_handler_view.h"
#include "plenzo/identity/identity.h"
#include "plenzo/page/document_state.h"
#include "plenzo/page/page_commands.h"
#include "plenzo/page/page_context.h"
#include "plenzo/page/tab_pages.h"
#include "plenzo/rules/rule_list_codec.h"
#include "plenzo/ruleui/rule_dialogs.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "plenzo/values/configuration.h"

namespace plenzo {

using namespace kv::host;
using namespace kv::ui;

namespace {

// Style passed to create_button for each of the page's buttons.
constexpr uint32_t kButtonStyle = 0xF00;
constexpr int32_t kPanelIconClass = 0x5404, kPanelFoldClass = 0x5405, kLeafImageClass = 0x6203;

// The page's share of the window state, which holds the page, the category items, the tab-panel
// wrapper, grid ids and hooks.
ConfigurationPageState& state() { return window_state().configuration; }

intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Null when the page has not been built or has been closed.
Instance* page_child(int32_t id) { return state().page ? find_child(state().page, id) : nullptr; }

// The tree view behind the category tree control, or null.
TreeView* tree() {
  Instance* t = page_child(kConfigTreeId);
  return t ? tree_view_of(t) : nullptr;
}


// ---- category tree ------------------------------------------------------------------

void fill_category_tree() {
  // Without a tree, nothing changes, including state().items.
  TreeView* tv = tree();
  if (!tv) return;
  tree_remove_node(tv, nullptr, 0);
  // The items are replaced before insertion, so each node's user_data indexes the new list.
  // item_of relies on this.
  state().items = plenzo::current_category_tree();
  std::vector<TreeNode*> nodes;
  for (const plenzo::CategoryItem& item : state().items) {
    TreeInsert ins{};
    // A parent index counts only nodes inserted so far. An index that is forward or out of range
    // puts the item at the root.
    TreeNode* parent = item.parent >= 0 && item.parent < static_cast<int>(nodes.size()) ? nodes[size_t(item.parent)]
                                                                                        : nullptr;
    ins.parent = parent ? parent : tree_handle(TREE_ROOT);
    ins.insert_after = tree_handle(TREE_LAST);
    ins.mask = TREE_MASK_TEXT | TREE_MASK_CHILDREN | TREE_MASK_PARAM;
    ins.text = item.text.c_str();
    // Groups are marked as having children. Leaves instead get the leaf image.
    ins.children = item.group ? 1 : 0;
    if (!item.group) {
      ins.mask |= TREE_MASK_IMAGE;
      ins.image = kLeafImageClass;
    }
    ins.user_data = static_cast<intptr_t>(nodes.size());
    nodes.push_back(tree_insert_item(tv, &ins));
  }
}

// Maps a node back to its category item through user_data. Null and out-of-range indexes give
// null.
const plenzo::CategoryItem* item_of(TreeNode* node) {
  if (!node) return nullptr;
  const intptr_t i = node->user_data;
  return i >= 0 && i < static_cast<intptr_t>(state().items.size()) ? &state().items[size_t(i)] : nullptr;
}

// Opens the picked category's page only while a tab panel exists.
intptr_t on_category_selected(int32_t, Instance*, Instance*, intptr_t item, intptr_t) {
  if (const plenzo::CategoryItem* c = item_of(reinterpret_cast<TreeNode*>(item)))
    if (state().pages.panel) plenzo::open_category_item(state().pages, *c);
  return 0;
}

// When a tab is shown, the tree follows: the page title is mapped to its category item, and the
// first node in preorder whose user_data equals that index is selected.
intptr_t on_tab_changed(int32_t, Instance*, Instance*, intptr_t index, intptr_t) {
  TreeView* tv = tree();
  if (!tv) return 0;
  const int found = plenzo::item_for_page_title(state().items, state().pages.title(static_cast<int>(index)));
  if (found < 0) return 0;
  // The walk starts at the root's first child and visits every level, not just the top one.
  for (TreeNode* n = tv->root->first_child; n; n = tree_next_preorder(n))
    if (n->user_data == found) {
      tree_select_node(tv, n);
      break;
    }
  return 0;
}

// Listens to NT_SELECTING and hands the tab index to the page logic's rule-tab handling.
intptr_t on_tab_removing(int32_t, Instance*, Instance*, intptr_t index, intptr_t) {
  plenzo::on_rule_tab_selected(state().pages, static_cast<int>(index));
  return 0;
}

// Folds only the top-level nodes, leaving the states of deeper nodes as they are.
void collapse_top_level(TreeView* tv) {
  for (TreeNode* n = tv->root->first_child; n; n = n->next) tree_expand(tv, TREE_COLLAPSE, n, 0);
}

}  // namespace

// The panel's toggle, shared with the revision chooser: beside the panel,
// grid 1001 is emptied and text field 1002 cleared (the chooser's), then the
// tree expands or folds.
intptr_t on_folder_panel_toggle(int32_t, Instance* panel, Instance* tree_control, intptr_t state, intptr_t) {
  // The grid and text field are looked up beside the panel, under the panel's own parent.
  if (Instance* parent = panel ? get_parent(panel) : nullptr) {
    if (Instance* g = find_child(parent, 1001)) send_message(g, g, GRID_CLEAR, 0, 0);
    if (Instance* t = find_child(parent, 1002)) send_message(t, t, TEXTEDIT_SET_TEXT, ptr(u""), 0);
  }
  if (!tree_control) return 0;
  // A nonzero state expands every node. A zero state folds only the top level.
  if (state != 0)
    tree_expand_all(tree_control);
  else if (TreeView* tv = tree_view_of(tree_control))
    collapse_top_level(tv);
  return 0;
}

namespace {

// ---- buttons ------------------------------------------------------------------------

intptr_t on_reset_answer(int32_t, Instance*, Instance*, intptr_t value, intptr_t) {
  // The message box's answer is passed on as it stands.
  plenzo::on_reset_confirmed(static_cast<int>(value));
  return 0;
}

// The button's instance id chooses the command. A null button gives 0, which falls to the default
// case and does nothing. Ids 7 to 9 become document commands 2, 3 and 10.
intptr_t on_configuration_button(int32_t, Instance* button, Instance*, intptr_t, intptr_t) {
  switch (button ? get_instance_id(button) : 0) {
    case 4: plenzo::apply_configuration(); break;
    case 5: show_programming_sheet_dialog(plenzo::list_dialog_title()); break;
    // The reset question is asynchronous: the answer arrives later through on_reset_answer.
    case 6: show_message_box_cb(plenzo::kResetQuestion, u"Warning", kDialogOkCancel, &on_reset_answer); break;
    case 7: window_state().document_commands.request_document_command(2); break;
    case 8: window_state().document_commands.request_document_command(3); break;
    case 9: window_state().document_commands.request_document_command(10); break;
    case kNulvoButtonId: plenzo::on_nulvo_button(state().sheet_flow, state().services); break;
    default: break;
  }
  return 0;
}

// ---- setting pages ------------------------------------------------------------------

bool second_generation() { return plenzo::scan_binding().DisConnectWithoutExitHostlink != nullptr; }

// A row of -1 and a missing hook are ignored. GRID_GET_ROW turns the row index into the row, whose
// column 0 text is handed to apply_host_option.
intptr_t on_selected_option_cell(int32_t, Instance* grid, Instance*, intptr_t row, intptr_t) {
  if (row == -1 || !state().refresh.apply_host_option) return 0;
  const auto* text = reinterpret_cast<const char16_t*>(send_message(grid, grid, GRID_GET_CELL_TEXT,
                                                                    send_message(grid, grid, GRID_GET_ROW, row, 0), 0));
  if (text) state().refresh.apply_host_option(grid, static_cast<int32_t>(row), text);
  return 0;
}

// The rule count's combo: the grid wrote the pick into the row already.
intptr_t on_rule_count_combo(int32_t, Instance*, Instance*, intptr_t, intptr_t) {
  // Fresh bound rows read the count the grid has just written, and the rule tabs are then added or
  // removed to match it.
  plenzo::BoundSettingRows rows;
  plenzo::update_rule_tabs(state().pages, plenzo::rule_count(rows));
  return 0;
}

// Creates the value-column editor for a setting row according to its kind. The result is recorded
// in editors even when it is null (kNone or a failed create), so a later partner lookup finds the
// entry but skips it.
Instance* make_editor(Instance* grid, plenzo::SettingRows& rows, int32_t id, const plenzo::EditorCell& cell,
                      std::map<int32_t, Instance*>& editors) {
  // A row the binding does not have gets no editor, and nothing is recorded for it.
  kv::scan::SettingCell* row = rows.row(id);
  if (!row) return nullptr;
  Instance* editor = nullptr;
  switch (cell.kind) {
    case plenzo::EditorKind::kCombo:
      editor = reinterpret_cast<Instance*>(send_message(grid, grid, GRID_NEW_COMBO_EDITOR, id, ptr(row->options)));
      break;
    case plenzo::EditorKind::kText:
      editor = reinterpret_cast<Instance*>(send_message(grid, grid, GRID_NEW_TEXT_EDITOR, id, 1));
      if (editor) send_message(editor, editor, TEXTEDIT_SET_MAX_LENGTH, cell.max_length, 0);
      break;
    case plenzo::EditorKind::kDigits:
      editor = reinterpret_cast<Instance*>(send_message(grid, grid, GRID_NEW_DIGITS_EDITOR, id, 1));
      if (editor) send_message(editor, editor, TEXTEDIT_SET_MAX_LENGTH, cell.max_length, 0);
      break;
    case plenzo::EditorKind::kNumber:
      editor = reinterpret_cast<Instance*>(send_message(grid, grid, GRID_NEW_NUMBER_EDITOR, id, 1));
      if (editor) {
        send_message(editor, editor, NUMEDIT_SET_RANGE, cell.minimum, cell.maximum);
        // The number editor starts from the row's current value text, within the cell's minimum
        // and maximum.
        send_message(editor, editor, NUMEDIT_SET_TEXT, ptr(row->value_text), 0);
        if (cell.partner != 0) {
          // The partner must be built earlier on the same page. Otherwise it is not in editors yet
          // and the two stay unlinked.
          auto p = editors.find(cell.partner);
          if (p != editors.end() && p->second) {
            // Both directions are linked: the partner is told not to go below this editor, and
            // this editor not to go above the partner.
            send_message(p->second, editor, NUMEDIT_NOT_BELOW_SENDER, 0, 0);
            send_message(editor, p->second, NUMEDIT_NOT_ABOVE_SENDER, 0, 0);
          }
        }
      }
      break;
    case plenzo::EditorKind::kDateTime:
      editor = reinterpret_cast<Instance*>(send_message(grid, grid, GRID_NEW_DATE_EDITOR, id, 1));
      break;
    case plenzo::EditorKind::kNone: break;
  }
  editors[id] = editor;
  return editor;
}

// Wires the row's editor to its special handlers. Listeners go to the tab panel or the grid, as
// setting_handlers directs. The rule-count change uses this file's listener. Other handlers come
// from state().handlers, and those missing or null are skipped.
void attach_handlers(Instance* grid, Instance* editor, plenzo::SettingRows& rows, int32_t id, int tab) {
  if (!editor) return;
  const plenzo::SettingHandlers h = plenzo::setting_handlers(rows, id, tab, second_generation());
  Instance* target = h.target == plenzo::HandlerTarget::kTabPanel ? state().pages.panel : grid;
  for (plenzo::SettingHandler handler : h.handlers) {
    if (handler == plenzo::SettingHandler::kRuleCountChanged) {
      add_listener(editor, target, NT_SELECTED, &on_rule_count_combo);
      continue;
    }
    auto f = state().handlers.find(handler);
    if (f != state().handlers.end() && f->second) add_listener(editor, target, NT_SELECTED, f->second);
  }
}

// Column index counts every column added, so each style message reaches the column just added.
void add_columns(Instance* grid, int tab) {
  int32_t index = 0;
  for (const plenzo::GridColumn& c : plenzo::grid_columns(tab)) {
    send_message(grid, grid, GRID_ADD_COLUMN, ptr(c.title.c_str()), c.width);
    if (c.bold) send_message(grid, grid, GRID_SET_COLUMN_BOLD, index, 0);
    if (c.rgba != 0) {
      // rgba is packed with red in the top byte. For example, 0x11223344 gives {0x11, 0x22, 0x33,
      // 0x44}. A value of 0 leaves the grid's default colour.
      const uint8_t rgba[4] = {uint8_t(c.rgba >> 24), uint8_t(c.rgba >> 16), uint8_t(c.rgba >> 8), uint8_t(c.rgba)};
      send_message(grid, grid, GRID_SET_COLUMN_COLOUR, index, ptr(rgba));
    }
    if (c.min_width > 0) send_message(grid, grid, GRID_SET_MIN_WIDTH, index, c.min_width);
    if (c.editor) send_message(grid, grid, GRID_SET_VALUE_COLUMN, index, 0);
    ++index;
  }
}

// The host page: one row per host interface of the model revision, bound
// in place to the list's entry and to ID_HOSTINTERFACE's flags.
int build_host_tab(Instance* panel, Instance* grid, int tab, int position) {
  // Each host row binds the name in hosts[i] in place, with kHostNameChars of room. Every row
  // shares ID_HOSTINTERFACE's modified flag, or the state's no_host_flags when that setting is
  // absent.
  plenzo::BoundSettingRows rows;
  kv::scan::SettingCell* host = rows.row(rows.id_by_name(u"ID_HOSTINTERFACE"));
  add_columns(grid, tab);
  if (const kv::scan::HostName* hosts = plenzo::current_host_list()) {
    const size_t count = plenzo::host_page_rows().size();
    for (size_t i = 0; i < count; ++i) {
      char16_t* texts[1] = {const_cast<char16_t*>(hosts[i])};
      const int32_t capacities[1] = {kv::scan::kHostNameChars};
      grid_add_bound_row(grid, texts, capacities, host ? &host->modified_flag : state().no_host_flags);
    }
  }
  // TAB_ADD returns the new page's index, which the grid is attached to and which is returned.
  const int page = static_cast<int>(send_message(panel, panel, TAB_ADD, position, ptr(plenzo::tab_name_by_id(tab))));
  send_message(panel, panel, TAB_ADD_ITEM, page, ptr(grid));
  // The refresh runs after the grid is on its page, so the marks are set on the rows just added.
  if (state().refresh.host_interface) state().refresh.host_interface(grid);
  add_listener(grid, panel, NT_SELECTED, &on_selected_option_cell);
  return page;
}

// Returns -1 for a tab without a name. The host tab has its own builder. Other tabs get one bound
// row per setting on the page, with its editor, handlers, tip and check box.
int build_setting_tab(Instance* panel, Instance* grid, int tab, int position) {
  const char16_t* name = plenzo::tab_name_by_id(tab);
  if (!name) return -1;
  if (tab == plenzo::tab_index(u"TAB_HOST")) return build_host_tab(panel, grid, tab, position);
  const bool gen2 = second_generation();
  plenzo::BoundSettingRows rows;
  std::map<int32_t, Instance*> editors;
  add_columns(grid, tab);
  const int32_t set_date = rows.id_by_name(u"ID_TS_SETDATE");
  for (int32_t id : plenzo::setting_page_rows(tab)) {
    kv::scan::SettingCell* cell = rows.row(id);
    if (!cell) continue;
    const plenzo::EditorCell ec = plenzo::editor_cell(rows, id, gen2);
    Instance* editor = make_editor(grid, rows, id, ec, editors);
    // The grid writes into the setting's caption and value buffers in place, with room for 64 and
    // 256 characters, and marks changes through modified_flag.
    char16_t* texts[2] = {cell->caption, cell->value_text};
    const int32_t capacities[2] = {64, 256};
    GridRow* row = grid_add_bound_row(grid, texts, capacities, &cell->modified_flag);
    // A row the grid did not add gets no handlers, although its editor was already made.
    if (!row) continue;
    attach_handlers(grid, editor, rows, id, tab);
    // The operation-mode rows that the page's mode leaves without their mark.
    if (plenzo::clears_mark_on_build(rows, id, tab)) send_message(grid, grid, GRID_SET_ROW_CHECKED, ptr(row), 0);
    grid_set_row_tip(grid, row, cell->display_text, 1024);
    // Column 0 has no editor. Column 1, the value, gets this row's editor.
    Instance* row_editors[2] = {nullptr, editor};
    send_message(grid, grid, GRID_SET_ROW_EDITORS, ptr(row), ptr(row_editors));
    if (ec.keep_box || (gen2 && id == set_date && set_date != 1000))
      send_message(grid, grid, GRID_ENABLE_ROW_CHECK, ptr(row), 0);
  }
  const int page = static_cast<int>(send_message(panel, panel, TAB_ADD, position, ptr(name)));
  send_message(panel, panel, TAB_ADD_ITEM, page, ptr(grid));
  plenzo::after_setting_page_added(state().pages, tab, gen2);
  return page;
}

}  // namespace

// ---- the tab panel as the page logic drives it ------------------------------------

int PanelPages::page_count() {
  // Page count read straight from the tab panel's data. It is 0 without a panel.
  TabPanelData* d = panel ? tab_panel_data(panel) : nullptr;
  return d ? d->count : 0;
}

int PanelPages::find(std::u16string_view title) {
  // With no panel or no pages, -1 comes back without asking the panel.
  if (!panel || page_count() == 0) return -1;
  const std::u16string t(title);
  return static_cast<int>(send_message(panel, panel, TAB_FIND, ptr(t.c_str()), 0));
}

// An index outside 0 to page_count()-1 gives an empty title.
std::u16string PanelPages::title(int index) {
  if (!panel || index < 0 || index >= page_count()) return {};
  const TabRecord* r = tab_at(panel, index);
  return r ? std::u16string(r->caption) : std::u16string();
}

void PanelPages::remove(int index) {
  if (panel) send_message(panel, panel, TAB_REMOVE, index, 0);
}

void PanelPages::select(int index) {
  if (panel) send_message(panel, panel, TAB_SELECT, index, 0);
}

void PanelPages::set_close_box(int index, bool on) {
  if (panel) send_message(panel, panel, TAB_SET_CLOSABLE, index, on ? 1 : 0);
}

// -1 when the tab panel is gone.
int PanelPages::build(int tab, int position) { return panel ? build_grid_page(panel, tab, position) : -1; }

// ---- the page ------------------------------------------------------------------------

int32_t next_grid_id() { return state().grid_id++; }

// Builds one tab page and returns its index, or -1. The batch page builds itself from the current
// id. Every other tab gets a new grid with bound rows, filled by build_setting_tab.
int build_grid_page(Instance* tab_panel, int tab, int position) {
  if (!tab_panel || !plenzo::tab_name_by_id(tab)) return -1;
  if (tab == plenzo::tab_index(u"TAB_BATCH")) {
    // The batch-reading page is a page of its own; its grids take ten ids.
    const int page = plenzo::build_batch_page(tab_panel, state().grid_id);
    // Ids are reserved only when the batch page was built.
    if (page >= 0) state().grid_id += 10;
    return page;
  }
  Instance* grid = create_instance(find_control_class(u"Grid"), tab_panel, 10, 70, 0, next_grid_id());
  if (!grid) return -1;
  send_message(grid, grid, MSG_SET_SIZE, 540, 335);
  send_message(grid, grid, GRID_BIND_ROWS, 0, 0);
  const int page = build_setting_tab(tab_panel, grid, tab, position);
  // A failed page removes its grid, but the id it took stays used.
  if (page < 0) remove_instance(&grid);
  return page;
}

// The control placed on tab page index, which here is its grid.
Instance* page_grid(Instance* tab_panel, int index) {
  if (!tab_panel || index < 0) return nullptr;
  return reinterpret_cast<Instance*>(send_message(tab_panel, tab_panel, TAB_ITEM, index, 0));
}

Instance* configuration_page() { return state().page; }
Instance* find_tab_panel() { return page_child(kConfigTabPanelId); }
Instance* category_tree() { return page_child(kConfigTreeId); }

// Builds the page once: the sprite under the main page, then the titled panel, the category tree
// and the tab panel, followed by the listeners and buttons.
Instance* build_configuration_page(const std::u16string& title) {
  plenzo::remember_library_kind();
  // A new page has a new tab panel: its grids number from 1000 again.
  ConfigurationPageState& st = state();
  st.grid_id = kFirstGridId;
  Instance* main = operation_page().main_page;
  st.page = create_instance(find_control_class(u"normalSprite"), main, 0, 125, kCreateVisible, kConfigPageId);
  // On failure, state().page stays null, so the next show_configuration_page tries to build again.
  if (!st.page) return nullptr;
  Instance* panel = create_instance(find_control_class(u"panel"), st.page, 33, 0, kCreateVisible, kConfigPanelId);
  if (panel) {
    send_message(panel, panel, MSG_SET_SIZE, 200, 420);
    send_message(panel, panel, PANEL_SET_ICON, kPanelIconClass, 0);
    send_message(panel, panel, PANEL_SET_FOLD, kPanelFoldClass, 0);
    send_message(panel, panel, PANEL_SET_TITLE, ptr(title.c_str()), 0);
  }
  Instance* tv = create_tree_view(st.page, 45, 35, 187, 384, 0, kConfigTreeId);
  Instance* tabs = create_instance(find_control_class(u"TabPanel"), st.page, 240, 0, kCreateVisible, kConfigTabPanelId);
  if (tabs) send_message(tabs, tabs, MSG_SET_SIZE, 561, 420);
  st.pages.panel = tabs;
  // The page logic only reaches the tab panel through context.pages when one exists.
  st.context.pages = tabs ? &st.pages : nullptr;
  // Filled after pages.panel is set, so a selection made while filling can already open pages.
  fill_category_tree();
  if (tv && tabs) add_listener(tv, tabs, NT_TREE_SELECTED, &on_category_selected);
  if (tabs && tv) add_listener(tabs, tv, NT_SELECTED, &on_tab_changed);
  if (tabs) add_listener(tabs, tabs, NT_SELECTING, &on_tab_removing);
  if (panel && tv) add_listener(panel, tv, NT_TOGGLED, &on_folder_panel_toggle);
  for (const plenzo::PageButton& b : plenzo::kPageButtons) {
    Instance* button = create_button(st.page, b.x, plenzo::kPageButtonY, 97, 24, kButtonStyle, b.id, b.label, 0, 0);
    if (!button) continue;
    // Every button reports to on_configuration_button, which tells them apart by id.
    add_listener(button, tabs, NT_CLICKED, &on_configuration_button);
    // The Nulvo button starts disabled. enable_nulvo_button and update_nulvo_button change that
    // later.
    if (b.id == kNulvoButtonId) button_enable(button, 0);
  }
  return st.page;
}

// A hidden page is shown again and the remembered library reloaded. A visible page only takes the
// new title and a rebuilt category tree.
void refresh_configuration_page(Instance* page, const char16_t* title) {
  if (!page) return;
  if (!is_visible(page)) {
    show_instance(page, 1);
    plenzo::reload_remembered_library();
  }
  if (title)
    if (Instance* panel = find_child(page, kConfigPanelId)) send_message(panel, panel, PANEL_SET_TITLE, ptr(title), 0);
  fill_category_tree();
}

// Removes every tab page at once. A null page or a missing tab panel does nothing.
void reset_config_tabs(Instance* page) {
  Instance* tabs = page ? find_child(page, kConfigTabPanelId) : nullptr;
  if (tabs) send_message(tabs, tabs, TAB_REMOVE_ALL, 0, 0);
}

// Adds the background under the main page, then reuses the existing page or builds it.
Instance* show_configuration_page(const std::u16string& title) {
  Instance* main = operation_page().main_page;
  if (main) create_instance(kConfigBackgroundClass, main, 0, 90, kCreateVisible, 0);
  if (state().page) {
    refresh_configuration_page(state().page, title.c_str());
    return state().page;
  }
  return build_configuration_page(title);
}

// A flag of 0 only hides the page. Any other value deletes the temporary configuration and removes
// the page. The tab-panel pointers are cleared first, so the page logic cannot reach the removed
// panel.
void close_configuration_page_widgets(int32_t flag) {
  if (!state().page) return;
  if (flag == 0) {
    show_instance(state().page, 0);
    return;
  }
  plenzo::delete_temp_config();
  state().context.pages = nullptr;
  state().pages.panel = nullptr;
  state().items.clear();
  remove_instance(&state().page);
  state().page = nullptr;
}

// False when the page was never built or was closed with a nonzero flag. Otherwise the page is
// shown as refresh_configuration_page would show it, but the tree is not rebuilt.
bool return_to_configuration_page() {
  if (!state().page) return false;
  Instance* main = operation_page().main_page;
  if (main) create_instance(kConfigBackgroundClass, main, 0, 90, kCreateVisible, 0);
  if (!is_visible(state().page)) {
    show_instance(state().page, 1);
    plenzo::reload_remembered_library();
  }
  return true;
}

// Refreshes the pages whose rows follow the library. The host page is always refreshed. A
// second-generation library also refreshes at most one operation-mode page, the first of BT, FA
// and plain operation found.
void update_operation_tabs() {
  Instance* tabs = find_tab_panel();
  if (!tabs) return;
  const OperationTabsRefresh& refresh = state().refresh;
  send_message(tabs, tabs, TAB_SHOW_ITEMS, 0, 0);
  // Turns a tab key into its page's grid. It is null when the tab has no name or no open page.
  auto grid_of = [&](const char16_t* key) -> Instance* {
    const char16_t* name = plenzo::tab_name_by_id(plenzo::tab_index(key));
    if (!name) return nullptr;
    const int index = state().pages.find(name);
    return index >= 0 ? page_grid(tabs, index) : nullptr;
  };
  if (Instance* host = grid_of(u"TAB_HOST"))
    if (refresh.host_interface) refresh.host_interface(host);
  if (!second_generation()) return;
  if (Instance* g = grid_of(u"TAB_OPRA_BT_NEW2D")) {
    if (refresh.bt_operation_modes) refresh.bt_operation_modes(g);
  } else if (Instance* g = grid_of(u"TAB_OPRA_FA")) {
    if (refresh.fa_operation_modes) refresh.fa_operation_modes(g);
  } else if (Instance* g = grid_of(u"TAB_OPRA")) {
    if (refresh.trigger_modes) refresh.trigger_modes(g);
  }
}

void enable_nulvo_button(int32_t flag) {
  if (Instance* b = page_child(kNulvoButtonId)) button_enable(b, flag ? 1 : 0);
}

// Enabled only when the availability count is above 0.
void update_nulvo_button() { enable_nulvo_button(plenzo::is_nulvo_available() > 0 ? 1 : 0); }

// ---- the window's hooks ------------------------------------------------------------------

// Made inside window_state(): nothing here may reach the window's state
// yet; the hooks only do when they run.
ConfigurationPageState::ConfigurationPageState() {
  // The lambdas look up window_state() when called, never now.
  plenzo::PageUi ui;
  ui.show_message_box = [](const char16_t* text, const char16_t* title, int style) {
    show_message_box(text, title, style);
  };
  ui.show_error_message = [](int code) { show_error_message(code); };
  ui.show_cover = [] { window_state().operation_flow.cover_window(); };
  ui.hide_cover = [] { window_state().operation_flow.uncover_window(); };
  ui.hide_configuration_page = [] {
    if (state().page) show_instance(state().page, 0);
  };
  ui.show_operation_page = [](int mode, const char16_t* path) { show_operation_page(mode, path); };
  ui.request_document_command = [](int command) {
    window_state().document_commands.request_document_command(command);
  };
  ui.update_operation_tabs = [] { update_operation_tabs(); };
  // The grid is captured by value, so the chosen layout file goes back to the grid that asked for
  // it.
  ui.open_layout_browser = [](Instance* grid) {
    window_state().document_commands.show_keyboard_layout_browser(
        [grid](bool cancelled, const std::u16string& path) { return plenzo::keyboard_layout_chosen(grid, cancelled, path); });
  };
  context.ui = ui;
  // The batch page's controls go with its page.
  context.batch_page_removed = &plenzo::forget_batch_page;
  // The special settings' handlers, by their names in the handler table.
  for (int h = static_cast<int>(plenzo::SettingHandler::kNone) + 1; h <= static_cast<int>(plenzo::SettingHandler::kOkNgBeepChanged);
       ++h) {
    const auto handler = static_cast<plenzo::SettingHandler>(h);
    if (ListenerProc proc = plenzo::setting_handler_listener(handler)) handlers[handler] = proc;
  }
  // The batch element's characters cell takes a user-defined value like any
  // setting cell; the keyboard layout's "User Define" opens the browser over
  // the layout files.
  batch.characters_handler = plenzo::setting_handler_listener(plenzo::SettingHandler::kSettingCellClicked);
  // The document and operation views reach the page through these.
  hooks.show_page = [](const std::u16string& title) { show_configuration_page(title); };
  hooks.return_to_page = [] { return return_to_configuration_page(); };
  hooks.show_revision_chooser = [](std::function<int(const plenzo::RevisionChoice*)> chosen) {
    // Adapts the chooser's pick to the hook's choice type. A null pick, meaning cancel, passes
    // through as null.
    show_revision_chooser([chosen](const RevisionPick* p) {
      if (p == nullptr) return chosen(nullptr);
      // The choice lives only for the call, so the callback must copy what it keeps.
      const plenzo::RevisionChoice c{p->row_text, p->model, p->caption};
      return chosen(&c);
    });
  };
  hooks.update_nulvo_button = [] { update_nulvo_button(); };
  // The data-formatting rule editors open from their rule pages' cells.
  handlers[plenzo::SettingHandler::kRuleBarcodeCell] = &plenzo::on_rule_barcode_cell;
  handlers[plenzo::SettingHandler::kAsciiRangeCell] = &plenzo::on_ascii_range_cell;
  handlers[plenzo::SettingHandler::kDataMatchCell] = &plenzo::on_data_match_cell;
  handlers[plenzo::SettingHandler::kOriginalFieldCell] = &plenzo::on_original_field_cell;
  handlers[plenzo::SettingHandler::kAddFieldCell] = &plenzo::on_add_field_cell;
  handlers[plenzo::SettingHandler::kTransmissionCell] = &plenzo::on_transmission_cell;
  // The host page and the operation-mode pages keep their marks and rows
  // with the library's values.
  refresh.host_interface = [](Instance* grid) {
    plenzo::BoundSettingRows rows;
    // Each refresh reads the rows afresh and edits the grid through a view built with null as its
    // second argument.
    plenzo::GridHandlerView view(grid, nullptr);
    plenzo::refresh_host_interface(rows, view);
  };
  refresh.bt_operation_modes = [](Instance* grid) {
    plenzo::BoundSettingRows rows;
    plenzo::GridHandlerView view(grid, nullptr);
    plenzo::fill_bt_operation_modes(rows, view);
  };
  refresh.fa_operation_modes = [](Instance* grid) {
    plenzo::BoundSettingRows rows;
    plenzo::GridHandlerView view(grid, nullptr);
    plenzo::fill_fa_operation_modes(rows, view);
  };
  refresh.trigger_modes = [](Instance* grid) {
    plenzo::BoundSettingRows rows;
    plenzo::GridHandlerView view(grid, nullptr);
    plenzo::fill_trigger_modes(rows, view);
  };
  // A new host reads its interface page again; picking the shown one again
  // changes nothing (the page keeps its edits).
  refresh.apply_host_option = [](Instance* grid, int32_t row, const char16_t* text) {
    plenzo::BoundSettingRows rows;
    const kv::scan::SettingCell* host = rows.row(rows.id_by_name(u"ID_HOSTINTERFACE"));
    if (host == nullptr) return;
    // Flag and text are saved first, so the change check below compares against the values from
    // before the pick.
    const uint8_t was = host->modified_flag;
    const std::u16string before(host->value_text);
    plenzo::apply_host_option(rows, row, text);
    // Unchanged text and flag mean the same host was picked again, so on_host_interface_changed is
    // not run.
    if (before == host->value_text && was == host->modified_flag) return;
    plenzo::GridHandlerView view(grid, nullptr);
    plenzo::on_host_interface_changed(view);
  };
}

// The page logic and the batch page lose their window with it: their
// context and state are members and go with it.
ConfigurationPageState::~ConfigurationPageState() = default;

}  // namespace plenzo
