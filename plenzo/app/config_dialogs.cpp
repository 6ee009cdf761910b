// The configuration page's two dialogs: the configuration list (Print,
// Save As, Quit) and the revision chooser of the New command.
#include <string>
#include <vector>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/printdlg/print_dialog.h"
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tree/tree_view.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/host/host.h"
#include "plenzo/app/config_page.h"
#include "plenzo/app/window_state.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/page/page_commands.h"
#include "plenzo/page/revision_chooser.h"
#include "plenzo/shell/services.h"
#include "plenzo/sheetflow/configuration_list.h"

namespace plenzo {

using namespace kv::host;

// Defined with the configuration page, where its panel uses it too. Here it serves the chooser's
// panel: a toggle empties the chooser's grid 1001 and text field 1002, then expands the whole tree
// when the state is nonzero or folds only its top level when it is zero.
intptr_t on_folder_panel_toggle(int32_t, Instance* panel, Instance* tree_control, intptr_t state, intptr_t);

using namespace kv::ui;

namespace {

// Message arguments are intptr_t, so pointers to strings, buffers and out-values travel through
// this cast.
intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Both dialogs keep their instance, their callback and the chooser's items here, in the window's
// configuration state, so the listeners below can find them without arguments of their own.
ConfigurationPageState& state() { return window_state().configuration; }

// Returns null and sends nothing more if the label cannot be created. Otherwise it sets the text,
// then bold and font size only when asked, and gives every label a height of 40 at the given width
// before showing it.
Instance* add_label(Instance* parent, int32_t x, int32_t y, int32_t width, int32_t id, const std::u16string& text,
                    bool bold, int32_t size = 0) {
  Instance* l = create_label(parent, x, y, id);
  if (!l) return nullptr;
  // The text goes as a pointer plus an explicit length, so the label does not depend on the
  // terminator.
  send_message(l, l, LABEL_SET_TEXT, ptr(text.c_str()), static_cast<intptr_t>(text.size()));
  if (bold) send_message(l, l, LABEL_SET_BOLD_ITALIC, 1, 0);
  if (size > 0) send_message(l, l, LABEL_SET_FONT_SIZE, size, 0);
  send_message(l, l, MSG_SET_SIZE, width, 40);
  show_instance(l, 1);
  return l;
}

// The list into the reader: headings in style 1, setting lines in style 0,
// the data-formatting tab's heading again before its rule tabs.
class ReaderList : public plenzo::ConfigurationListVisitor {
 public:
  // The reader is borrowed: it belongs to the dialog, and this visitor lives only while
  // walk_configuration_list runs.
  explicit ReaderList(Instance* reader) : reader_(reader) {}
  // The heading is kept so that the first rule tab under it can print it again.
  void tab(std::u16string_view heading) override {
    last_heading_.assign(heading);
    heading_line(heading);
  }
  void setting(const kv::scan::SettingCell& cell) override { line(plenzo::configuration_list_line(cell)); }
  void rule_tab(std::u16string_view name, int k) override {
    // Only rule tab 0 repeats the last tab heading, so the heading comes once before the whole run
    // of rule tabs and not before each one.
    if (k == 0) heading_line(last_heading_);
    line(std::u16string(name));
  }
  // Rule and element settings print exactly like ordinary setting lines, through setting().
  void rule_setting(const kv::scan::SettingCell& cell) override { setting(cell); }
  void batch_reading(std::u16string_view heading) override { heading_line(heading); }
  void element(int e) override { line(plenzo::element_heading(e)); }
  void element_setting(const kv::scan::SettingCell& cell) override { setting(cell); }

 private:
  // READER_ADD_TEXT takes the style as its second argument: 1 for headings, 0 for plain lines.
  void add(const std::u16string& text, int style) {
    send_message(reader_, reader_, READER_ADD_TEXT, ptr(text.c_str()), style);
  }
  // The newline is added in style 0, so the heading style does not carry into the next line.
  void heading_line(std::u16string_view heading) {
    add(std::u16string(heading), 1);
    add(u"\n", 0);
  }
  void line(const std::u16string& text) { add(text + u"\n", 0); }
  Instance* reader_;
  // Stays empty until the first tab() call, so a rule tab before any tab prints an empty heading
  // line.
  std::u16string last_heading_;
};

// The list dialog's callback. Commands 10, 11 and 12 come from the Print, Save As and Quit
// buttons. Any other value is treated as the close box. Print returns 1, while Quit and the close
// box return 0, the value that closes the dialog.
intptr_t on_sheet_dialog_button(int32_t, Instance*, Instance* dialog, intptr_t command, intptr_t) {
  if (command == 10) {
    Instance* reader = find_child(dialog, 1002);
    Instance* printer = find_child(dialog, 1003);
    const char16_t* text = nullptr;
    int32_t length = 0;
    // READER_GET_TEXT writes a pointer and a length into the two locals. With no reader, text
    // stays null and an empty view is printed.
    if (reader) send_message(reader, reader, READER_GET_TEXT, ptr(&text), ptr(&length));
    // The formatted text is kept in the window state rather than in a local, so the pointer handed
    // to the print dialog stays valid after this handler returns.
    state().print_buffer = plenzo::print_text(text ? std::u16string_view(text, size_t(length)) : std::u16string_view());
    if (printer) {
      send_message(printer, printer, PRINT_DIALOG_SET_TEXT, ptr(state().print_buffer.c_str()),
                   static_cast<intptr_t>(state().print_buffer.size()));
      send_message(printer, printer, PRINT_DIALOG_SHOW, 0, 0);
    }
    return 1;
  }
  // Save As is left to the page's command logic, and its result goes back to the dialog unchanged.
  if (command == 11) return plenzo::on_sheet_dialog_command(11);
  if (command == 12) {
    // Clearing the pointer makes configuration_list_dialog() return null once the dialog is gone.
    state().list_dialog = nullptr;
    return 0;  // the dialog closes: off the modal stack and removed
  }
  // The close box.
  state().list_dialog = nullptr;
  // The close box forgets the dialog the same way Quit does.
  return 0;
}

// ---- revision chooser -----------------------------------------------------------------

Instance* chooser_child(int32_t id) { return state().chooser ? find_child(state().chooser, id) : nullptr; }

// Reads tree 1003's selection and can hand the node itself back through node_out. The node is
// reported even when it maps to no item. The item is found by the node's user_data, which
// show_revision_chooser set to the item's index in chooser_items.
const plenzo::ChooserItem* selected_leaf(TreeNode** node_out = nullptr) {
  Instance* tree = chooser_child(1003);
  TreeNode* n = tree ? tree_get_selection(tree) : nullptr;
  if (node_out) *node_out = n;
  // A missing selection or an index outside chooser_items yields null rather than an out-of-range
  // element.
  if (!n || n->user_data < 0 || n->user_data >= static_cast<intptr_t>(state().chooser_items.size())) return nullptr;
  return &state().chooser_items[size_t(n->user_data)];
}

// Writes into the chooser's text field 1002. Nothing happens if the chooser or the field is gone.
void set_chooser_text(const std::u16string& text) {
  if (Instance* t = chooser_child(1002)) send_message(t, t, TEXTEDIT_SET_TEXT, ptr(text.c_str()), 0);
}

// Text of column 0 in the grid's selected row. It is empty when there is no grid, no selection
// (index below 0) or no cell text.
std::u16string selected_row_text() {
  Instance* g = chooser_child(1001);
  if (!g) return {};
  const intptr_t index = send_message(g, g, GRID_GET_SELECTED_INDEX, 0, 0);
  if (index < 0) return {};
  const char16_t* t = grid_cell_text(g, static_cast<int32_t>(index), 0);
  return t ? std::u16string(t) : std::u16string();
}

// When a tree node is picked, the grid is refilled with the rows that select_chooser_item derives
// from the item and the scan tables' versions. The suggested row is selected and the text field
// takes the selection's text.
intptr_t on_model_folder_selected(int32_t, Instance*, Instance*, intptr_t item, intptr_t) {
  auto* node = reinterpret_cast<TreeNode*>(item);
  Instance* g = chooser_child(1001);
  // A node with no valid item index leaves the grid and the text field as they were.
  if (!g || !node || node->user_data < 0 || node->user_data >= static_cast<intptr_t>(state().chooser_items.size()))
    return 0;
  const plenzo::ChooserItem& it = state().chooser_items[size_t(node->user_data)];
  send_message(g, g, GRID_CLEAR, 0, 0);
  const plenzo::ChooserSelection s = plenzo::select_chooser_item(it, plenzo::scan_tables().versions);
  for (const std::u16string& row : s.rows) grid_add_row(g, nullptr, nullptr, {row.c_str()});
  // A negative selected index leaves every row unselected.
  if (s.selected >= 0) send_message(g, g, GRID_SELECT_ROW, s.selected, 0);
  set_chooser_text(s.text);
  return 0;
}

// Only a module leaf together with a non-empty row rewrites the text field. Folders and empty
// selections keep the current text.
intptr_t on_revision_row_selected(int32_t, Instance*, Instance*, intptr_t, intptr_t) {
  const plenzo::ChooserItem* leaf = selected_leaf();
  const std::u16string row = selected_row_text();
  if (leaf && leaf->module && !row.empty()) set_chooser_text(plenzo::chooser_row_text(*leaf, row));
  return 0;
}

// A press on a row needs a selected tree node and a row of 0 or more. For a module leaf, the text
// field is refreshed as a selection would do, then the chooser is asked to close.
intptr_t on_revision_row_activated(int32_t, Instance*, Instance*, intptr_t row, intptr_t) {
  TreeNode* node = nullptr;
  const plenzo::ChooserItem* leaf = selected_leaf(&node);
  if (!node || row < 0) return 0;
  if (leaf && leaf->module) on_revision_row_selected(0, nullptr, nullptr, 0, 0);
  // The chooser may already be gone, hence the check before DIALOG_CLOSE.
  if (state().chooser) send_message(state().chooser, state().chooser, DIALOG_CLOSE, 0, 0);
  return 0;
}

// Keeps the panel's fold mark in step with the tree: a node carrying TREE_STATE_EXPANDED sends 1,
// otherwise 0.
intptr_t on_folder_tree_state(int32_t, Instance*, Instance* panel, intptr_t item, intptr_t) {
  auto* node = reinterpret_cast<TreeNode*>(item);
  if (panel && node)
    send_message(panel, panel, PANEL_SET_FOLD_STATE, (node->state & TREE_STATE_EXPANDED) != 0 ? 1 : 0, 0);
  return 0;
}

intptr_t on_chooser_result(int32_t, Instance*, Instance*, intptr_t value, intptr_t) {
  // Copied into a local, so the call below runs on its own copy whatever the callback does to
  // state().chosen.
  std::function<int(const RevisionPick*)> chosen = state().chosen;
  int keep = 0;
  // A value of 0 is the accepting result and builds a pick. Any other value calls the callback
  // with null.
  if (value == 0) {
    RevisionPick pick;
    TreeNode* node = nullptr;
    const plenzo::ChooserItem* leaf = selected_leaf(&node);
    // The caption comes from the selected node even when it is a folder without a module. model
    // stays empty in that case.
    if (node) pick.caption = node->text;
    if (leaf && leaf->module) {
      const char16_t* name = leaf->module->name;
      size_t n = 0;
      while (n < sizeof leaf->module->name / sizeof(char16_t) && name[n] != 0) ++n;
      pick.model.assign(name, n);
    }
    pick.row_text = selected_row_text();
    // With no callback stored, keep is 0 and the chooser is forgotten.
    keep = chosen ? chosen(&pick) : 0;
  } else {
    keep = chosen ? chosen(nullptr) : 0;
  }
  // A callback that returns 0 lets the chooser go, and its tree items are dropped. A nonzero
  // return keeps both, and that value is returned to the dialog.
  if (keep == 0) {
    state().chooser = nullptr;
    state().chooser_items.clear();
  }
  return keep;
}

}  // namespace

// Null when no list dialog is open.
Instance* configuration_list_dialog() { return state().list_dialog; }

// Builds the All Configurations List dialog: three buttons, header labels, a reader filled from
// the configuration list, and a hidden print dialog. Clicks then reach on_sheet_dialog_button.
Instance* show_programming_sheet_dialog(const std::u16string& title) {
  Instance* d = create_dialog_at(100, 75);
  if (!d) return nullptr;
  // Stored before the children are built, so configuration_list_dialog() already returns this
  // dialog while it is being filled.
  state().list_dialog = d;
  send_message(d, d, DIALOG_SET_BACKGROUND, 0x5756, 0);
  // No standard buttons: the dialog's only buttons are the three added below.
  send_message(d, d, DIALOG_SET_BUTTONS, kDialogNone, 0);
  send_message(d, d, DIALOG_SET_TITLE, ptr(u"All Configurations List"), 0);
  struct Button {
    int32_t id, command, x;
    const char16_t* text;
  };
  // Each button's id (1010 to 1012) is separate from the command it reports (10 to 12), which is
  // what on_sheet_dialog_button switches on.
  for (const Button& b : {Button{1010, 10, 15, u"Print"}, Button{1011, 11, 125, u"Save As"},
                          Button{1012, 12, 555, u"Quit"}}) {
    Instance* button = create_button(d, b.x, 430, 97, 24, 0xF00, b.id, b.text, 0, 0);
    if (button) send_message(d, d, DIALOG_ADD_BUTTON, ptr(button), b.command);
  }
  // Zeroed 64-character buffer that format_printed_date_time fills.
  char16_t date[64] = {};
  format_printed_date_time(date);
  // A null product name becomes an empty string in the generated-by text.
  const char16_t* product = plenzo::full_data_product_name();
  add_label(d, 90, 80, 510, 1020, title, true);
  add_label(d, 345, 80, 210, 1021, date, false);
  add_label(d, 88, 95, 240, 1022, plenzo::generated_by_text(product ? product : u""), false);
  add_label(d, 345, 95, 210, 1023, plenzo::file_name_label(), false);
  add_label(d, 90, 45, 510, 1001, u"All Configurations List", true, 22);
  create_instance(0x5426, d, 25, 45, kCreateVisible, 1000);
  // Id 1002 is the one on_sheet_dialog_button looks up to read the text for printing.
  Instance* reader = create_instance(find_control_class(u"complexReaderBlue"), d, 70, 120, kCreateVisible, 1002);
  if (reader) {
    send_message(reader, reader, MSG_SET_SIZE, 575, 300);
    send_message(reader, reader, READER_NO_BACKGROUND, 1, 0);
    ReaderList list(reader);
    // The bound rows only need to outlive the walk, which finishes before the reader is aligned
    // and scrolled.
    plenzo::BoundSettingRows rows;
    // The walk calls the visitor's tab, setting, rule and element methods, which append the
    // reader's lines in the order the list gives them.
    plenzo::walk_configuration_list(plenzo::bound_list_tables(state().services, rows), list);
    send_message(reader, reader, READER_ALIGN_ON_CHAR, 270, 58);
    send_message(reader, reader, READER_SCROLL_TOP, 0, 0);
  }
  // Created without kCreateVisible. It appears only when Print sends PRINT_DIALOG_SHOW.
  create_instance(find_control_class(u"printDlg"), d, 240, 140, 0, 1003);
  send_message(d, d, DIALOG_SET_CALLBACK, ptr(reinterpret_cast<void*>(&on_sheet_dialog_button)), 0);
  send_message(d, d, DIALOG_SHOW, 1, 0);
  return d;
}

// Null when no chooser is open, or after a callback returned 0.
Instance* revision_chooser() { return state().chooser; }

// Builds the New command's revision chooser: grid 1001, text field 1002, panel 1000 and tree 1003.
// The callback stored here is called by on_chooser_result when the dialog ends.
Instance* show_revision_chooser(std::function<int(const RevisionPick*)> chosen) {
  Instance* d = create_dialog_at(100, 75);
  if (!d) return nullptr;
  state().chooser = d;
  // Replaces any callback left by an earlier chooser.
  state().chosen = std::move(chosen);
  send_message(d, d, DIALOG_SET_BACKGROUND, 0x5755, 0);
  send_message(d, d, DIALOG_SET_BUTTON_AREA, 445, 383);
  Instance* grid = create_instance(find_control_class(u"Grid"), d, 210, 72, kCreateVisible, 1001);
  if (grid) {
    send_message(grid, grid, MSG_SET_SIZE, 392, 300);
    send_message(grid, grid, GRID_ADD_COLUMN, ptr(u"Revision"), 390);
    send_message(grid, grid, GRID_FLAT_FRAME, 0, 0);
  }
  Instance* text = create_instance(find_control_class(u"textEdit"), d, 210, 385, kCreateVisible, 1002);
  if (text) {
    send_message(text, text, MSG_SET_SIZE, 230, 25);
    // The text field is dimmed. It shows what the handlers above write into it.
    send_message(text, text, TEXTEDIT_SET_DIMMED, 1, 0);
  }
  Instance* panel = create_instance(find_control_class(u"panel"), d, 8, 72, kCreateVisible, 1000);
  if (panel) {
    send_message(panel, panel, MSG_SET_SIZE, 203, 300);
    send_message(panel, panel, PANEL_SET_FOLD, 0x5405, 0);
    send_message(panel, panel, PANEL_SET_TITLE, ptr(u"Folder"), 0);
    send_message(panel, panel, PANEL_SET_TITLE_STYLE, 1, 0);
  }
  Instance* tree = create_tree_view(d, 16, 104, 194, 270, 0, 1003);
  if (TreeView* tv = tree ? tree_view_of(tree) : nullptr) {
    // The items are kept in the state, because every node's user_data indexes into this vector for
    // as long as the chooser lives.
    state().chooser_items = plenzo::chooser_tree();
    std::vector<TreeNode*> nodes;
    for (const plenzo::ChooserItem& item : state().chooser_items) {
      TreeInsert ins{};
      // A parent must come earlier in the list than its child. For example, an item with parent 1
      // goes under nodes[1], while a parent of 5 when only 3 nodes exist places the item at the
      // root.
      TreeNode* parent =
          item.parent >= 0 && item.parent < static_cast<int>(nodes.size()) ? nodes[size_t(item.parent)] : nullptr;
      ins.parent = parent ? parent : tree_handle(TREE_ROOT);
      ins.insert_after = tree_handle(TREE_LAST);
      ins.mask = TREE_MASK_TEXT | TREE_MASK_CHILDREN | TREE_MASK_PARAM;
      ins.text = item.text.c_str();
      // Items without a module are folders and are marked as having children. Modules get the leaf
      // image instead.
      ins.children = item.module ? 0 : 1;
      if (item.module) {
        ins.mask |= TREE_MASK_IMAGE;
        ins.image = 0x6203;
      }
      if (!item.tip.empty()) {
        ins.mask |= TREE_MASK_PARAM;
        ins.tip = item.tip.c_str();
      }
      // One entry is pushed per item even when the insert returns null, so an item's index and its
      // node's user_data always agree.
      ins.user_data = static_cast<intptr_t>(nodes.size());
      nodes.push_back(tree_insert_item(tv, &ins));
    }
  }
  if (grid) {
    // Selecting a row only updates the text. Pressing a row also closes the chooser.
    add_listener(grid, d, NT_SELECTED, &on_revision_row_selected);
    add_listener(grid, d, NT_PRESSED, &on_revision_row_activated);
  }
  if (tree) {
    add_listener(tree, d, NT_TREE_SELECTED, &on_model_folder_selected);
    // The tree's expand events keep the panel's fold mark in step.
    if (panel) add_listener(tree, panel, NT_TREE_EXPANDED, &on_folder_tree_state);
  }
  // The page's own toggle handler, declared at the top of this file.
  if (panel && tree) add_listener(panel, tree, NT_TOGGLED, &on_folder_panel_toggle);
  send_message(d, d, DIALOG_SET_CALLBACK, ptr(reinterpret_cast<void*>(&on_chooser_result)), 0);
  send_message(d, d, DIALOG_SHOW, 1, 0);
  return d;
}

}  // namespace plenzo
