// The document commands' windows: message boxes with their answers, the
// file browser dialog (folder tree, file list, name field) over the
// browser's model, the configuration mode dialog, the pages and the menu's
// save items.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/grid/grid.h"
#include "libplenzo/controls/menulist/menu_list.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_classes.h"
#include "libplenzo/controls/textedit/text_edit.h"
#include "libplenzo/controls/tree/tree_view.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/timer/timer.h"
#include "libplenzo/host/host.h"
#include "plenzo/app/app_views.h"
#include "plenzo/app/main_window.h"
#include "plenzo/app/window_state.h"
#include "plenzo/device/error_texts.h"
#include "plenzo/documents/documents.h"
#include "plenzo/page/document_state.h"
#include "plenzo/page/setting_widgets.h"
#include "plenzo/shell/shell.h"

namespace plenzo {

using namespace kv::host;
using namespace kv::ui;

namespace {

constexpr int32_t kModeClass = 0x5322;
constexpr int32_t kRadioId = 1000, kOkId = 1010;

using BrowserDialog = DocumentWindowState::Browser;

// Every piece of state this file keeps lives in the shared window state's documents part, so a
// reset of that state also forgets the boxes, the browser dialog and the mode dialog.
DocumentWindowState& state() { return window_state().documents; }
BrowserDialog& browser() { return state().browser; }

// ---------------------------------------------------------------------------
// Message boxes

int32_t dialog_kind(int style) {
  // Plenzo's box styles map to the dialog library's kinds; any style not listed here, including an
  // unknown one, becomes a plain notice.
  switch (style) {
    case plenzo::kBoxError: return kDialogError;
    case plenzo::kBoxYesNoCancel: return kDialogYesNoCancel;
    case plenzo::kBoxYesNo: return kDialogYesNo;
    default: return kDialogNotice;
  }
}

// Finds the answer callback registered for this box; a box shown without a registered callback is
// ignored. The callback is moved out and its entry erased before it runs, so a callback that opens
// another box can add to the map without meeting its own stale entry.
intptr_t on_box_closed(int32_t, Instance*, Instance* dialog, intptr_t value, intptr_t) {
  auto it = state().boxes.find(dialog);
  if (it == state().boxes.end()) return 0;
  std::function<void(int)> closed = std::move(it->second);
  // The kind is read while the record still exists; without a record the box counts as a notice,
  // so the close box then gives Cancel.
  const int kind = dialog_record(dialog) ? dialog_record(dialog)->kind : kDialogNotice;
  state().boxes.erase(it);
  // Yes-No boxes give No the value 2; the close box answers Cancel (or No).
  int answer = plenzo::kAnswerCancel;
  // Worked cases: value 0 gives Yes, value 1 gives No, and on a Yes-No box any other value also
  // gives No. On a Yes-No-Cancel box, value 2 or the close box gives Cancel.
  if (value == 0) answer = plenzo::kAnswerYes;
  else if (value == 1 || (value == 2 && kind == kDialogYesNo)) answer = plenzo::kAnswerNo;
  else if (kind == kDialogYesNo) answer = plenzo::kAnswerNo;
  if (closed) closed(answer);
  return 0;
}

// ---------------------------------------------------------------------------
// The file browser dialog

void remove_later(void* dialog) {
  // Timer callback that removes a dialog after its own close callback has returned. It is used
  // when the browser is destroyed from inside that callback.
  Instance* d = static_cast<Instance*>(dialog);
  remove_instance(&d);
}

// Heap copy with a terminating zero. The grid's bound cells point into these buffers, so they are
// kept in browser().texts for as long as the rows are shown.
std::unique_ptr<char16_t[]> copy_of(const std::u16string& s) {
  auto p = std::make_unique<char16_t[]>(s.size() + 1);
  std::copy(s.begin(), s.end(), p.get());
  p[s.size()] = 0;
  return p;
}

// Rebuilds the file list from the model's rows: four bound cells per row (name, size, type,
// modified). Each cell's capacity is its text length plus one, so "12 KB" gets 6. Layout is held
// while the rows are added and released once at the end.
void fill_list() {
  Instance* list = browser().list;
  if (!list || !browser().model) return;
  send_message(list, list, GRID_CLEAR, 0, 0);
  send_message(list, list, GRID_BIND_ROWS, 0, 0);
  // The old buffers are freed only after GRID_CLEAR and GRID_BIND_ROWS, so the grid never keeps
  // pointers into freed text.
  browser().texts.clear();
  grid_hold_layout(list, true);
  for (const plenzo::FileRow& row : browser().model->rows()) {
    char16_t* cells[4];
    int32_t capacities[4];
    const std::u16string* values[4] = {&row.shown, &row.size_text, &row.description, &row.time_text};
    for (int c = 0; c < 4; ++c) {
      browser().texts.push_back(copy_of(*values[c]));
      cells[c] = browser().texts.back().get();
      capacities[c] = static_cast<int32_t>(values[c]->size() + 1);
    }
    grid_add_bound_row(list, cells, capacities, nullptr);
  }
  grid_hold_layout(list, false);
}

// Does nothing while the name field does not exist, for example when its creation failed.
void set_name_field(const std::u16string& text) {
  if (browser().name)
    send_message(browser().name, browser().name, TEXTEDIT_SET_TEXT, reinterpret_cast<intptr_t>(text.c_str()), 0);
}

std::u16string name_field() {
  // The buffer starts zeroed and at most 4199 units are asked for, so the last unit always stays a
  // terminator. An absent field yields an empty string.
  char16_t buffer[4200] = {};
  if (browser().name)
    send_message(browser().name, browser().name, TEXTEDIT_GET_TEXT, reinterpret_cast<intptr_t>(buffer), 4199);
  return buffer;
}

// Inserts one tree item per folder node. Each item carries the node's pointer as user data;
// folder_of reads it back in the tree callbacks.
void add_folder_nodes(TreeView* tv, TreeNode* parent, const std::vector<std::unique_ptr<FolderNode>>& nodes) {
  for (const auto& n : nodes) {
    TreeInsert insert{};
    insert.parent = parent ? parent : tree_handle(TREE_ROOT);
    insert.insert_after = tree_handle(TREE_LAST);
    insert.mask = TREE_MASK_TEXT | TREE_MASK_IMAGE | TREE_MASK_SELECTED_IMAGE | TREE_MASK_CHILDREN | TREE_MASK_STATE;
    // Folders the model walked already (the way to the documents folder)
    // come open, without asking for their children again.
    if (n->expanded && !n->children.empty()) {
      insert.state = TREE_STATE_EXPANDED | TREE_STATE_EXPANDED_ONCE;
      insert.state_mask = insert.state;
    }
    insert.text = n->caption.c_str();
    insert.image = static_cast<uint16_t>(n->picture);
    insert.selected_image = static_cast<uint16_t>(n->open_picture);
    // The expand button shows for every expandable folder, even one whose children are not yet
    // loaded; on_tree_expanding loads them on first expansion.
    insert.children = n->expandable ? 1 : 0;
    insert.user_data = reinterpret_cast<intptr_t>(n.get());
    TreeNode* item = tree_insert_item(tv, &insert);
    // The pointer is also written straight onto the created item, because folder_of and
    // fill_tree's search read item->user_data.
    if (item) item->user_data = reinterpret_cast<intptr_t>(n.get());
    // Only folders the model already expanded are filled now; the children of every other folder
    // are added lazily on first expansion.
    if (item && n->expanded && !n->children.empty()) add_folder_nodes(tv, item, n->children);
  }
}

// Rebuilds the folder tree and selects the model's selected folder. While filling is set,
// on_tree_selected ignores the selection this makes, so the model is not reselected and the list
// is not rebuilt in the middle of the fill.
void fill_tree() {
  TreeView* tv = tree_view_of(browser().tree);
  if (!tv || !browser().model) return;
  state().filling = true;
  tree_remove_node(tv, tv->root, TREE_REMOVE_CHILDREN);
  add_folder_nodes(tv, nullptr, browser().model->roots());
  const intptr_t selected = reinterpret_cast<intptr_t>(browser().model->selected());
  // Preorder walk from the first top-level item; a null model selection skips the search and
  // leaves nothing selected.
  for (TreeNode* n = tv->root->first_child; n && selected; n = tree_next_preorder(n))
    if (n->user_data == selected) {
      tree_select_node(tv, n);
      tree_scroll_into_view(tv, n);
      tree_hscroll_to_item(tv, n);  // a deep folder: its name in view
      break;
    }
  state().filling = false;
}

FolderNode* folder_of(intptr_t item) {
  TreeNode* node = reinterpret_cast<TreeNode*>(item);
  return node ? reinterpret_cast<FolderNode*>(node->user_data) : nullptr;
}

// Runs on a folder's first expansion: the model loads that folder's children, and they are added
// unless the item already has children. A folder inserted already open was given its children by
// add_folder_nodes.
intptr_t on_tree_expanding(int32_t, Instance*, Instance*, intptr_t item, intptr_t) {
  FolderNode* folder = folder_of(item);
  TreeView* tv = tree_view_of(browser().tree);
  if (!folder || !tv || !browser().model) return 0;
  browser().model->expand(folder);
  TreeNode* node = reinterpret_cast<TreeNode*>(item);
  if (!node->first_child) add_folder_nodes(tv, node, folder->children);
  return 0;
}

// Picking a folder makes it the model's selection and refills the file list for it.
intptr_t on_tree_selected(int32_t, Instance*, Instance*, intptr_t item, intptr_t) {
  if (state().filling) return 0;
  FolderNode* folder = folder_of(item);
  if (!folder || !browser().model) return 0;
  browser().model->select(folder);
  fill_list();
  return 0;
}

// The row index arrives in the fourth argument here but in the fifth for NT_PRESSED below.
// Out-of-range indexes and a missing model are ignored.
intptr_t on_row_selected(int32_t, Instance*, Instance*, intptr_t index, intptr_t) {
  if (!browser().model || index < 0 || static_cast<size_t>(index) >= browser().model->rows().size()) return 0;
  browser().model->select_row(static_cast<size_t>(index));
  set_name_field(browser().model->name());
  return 0;
}

intptr_t on_browser_closed(int32_t, Instance*, Instance*, intptr_t value, intptr_t);

// A pressed row becomes the model's pressed row, and its name is put in the field before the
// close, so on_browser_closed reads that name back.
intptr_t on_row_pressed(int32_t, Instance*, Instance*, intptr_t, intptr_t index) {
  if (!browser().model || index < 0 || static_cast<size_t>(index) >= browser().model->rows().size()) return 0;
  browser().model->press_row(static_cast<size_t>(index));
  set_name_field(browser().model->name());
  send_message(browser().dialog, browser().dialog, DIALOG_CLOSE, 0, 0);  // as OK
  return 0;
}

// Refresh reloads the model, then rebuilds both the tree and the list from it.
intptr_t on_refresh(int32_t, Instance*, Instance*, intptr_t, intptr_t) {
  if (!browser().model) return 0;
  browser().model->refresh();
  fill_tree();
  fill_list();
  return 0;
}

// A value of 0 means OK and anything else Cancel. On OK the field's text becomes the model's name
// before the result callback runs.
intptr_t on_browser_closed(int32_t, Instance*, Instance*, intptr_t value, intptr_t) {
  if (!browser().result) return 0;
  const bool cancelled = value != 0;
  if (!cancelled && browser().model) browser().model->set_name(name_field());
  // The result may hide or destroy the dialog itself; 1 keeps it open.
  std::function<int(bool)> result = browser().result;
  // in_close makes destroy_file_browser defer the removal to a timer, since this dialog is still
  // inside its own close callback.
  state().in_close = true;
  const int keep = result(cancelled);
  state().in_close = false;
  // Closed, the dialog stays (hidden) for the model's next use.
  return keep ? 1 : 0;
}

// Builds a fresh 680 by 460 browser at (70, 70): folder tree on the left, four-column file list on
// the right, name field and Refresh button below. All earlier browser state is replaced, then
// everything is filled from the model and shown.
void build_browser_dialog(FileBrowser& model, std::function<int(bool)> result) {
  Instance* d = create_dialog_at(70, 70);
  if (!d) return;
  browser() = BrowserDialog{};
  browser().dialog = d;
  browser().model = &model;
  browser().result = std::move(result);
  send_message(d, d, MSG_SET_SIZE, 680, 460);
  send_message(d, d, DIALOG_SET_TITLE,
               reinterpret_cast<intptr_t>(model.open_mode() ? u"  Open" : u"  Save"), 0);
  // No icon before the buttons: building them places the kind's icon,
  // which would stand over the tree's first node.
  send_message(d, d, DIALOG_NO_ICON, 0, 0);
  send_message(d, d, DIALOG_SET_BUTTONS, kDialogOkCancel, 0);
  send_message(d, d, DIALOG_SET_BUTTON_AREA, 500, 420);
  browser().tree = create_tree_view(d, 15, 40, 200, 340, 0, kBrowserTreeId);
  if (Instance* t = browser().tree) {
    add_listener(t, d, NT_TREE_FIRST_EXPANDED, &on_tree_expanding);
    add_listener(t, d, NT_TREE_SELECTED, &on_tree_selected);
  }
  browser().list = create_instance(find_control_class(u"Grid"), d, 225, 40, kCreateVisible, kBrowserListId);
  if (Instance* g = browser().list) {
    send_message(g, g, MSG_SET_SIZE, 440, 340);
    const struct {
      const char16_t* name;
      int32_t width;
    } columns[] = {{u"Name", 150}, {u"Size", 60}, {u"Type", 120}, {u"Modified", 110}};
    for (const auto& c : columns) send_message(g, g, GRID_ADD_COLUMN, reinterpret_cast<intptr_t>(c.name), c.width);
    add_listener(g, d, NT_SELECTED, &on_row_selected);
    add_listener(g, d, NT_PRESSED, &on_row_pressed);
  }
  if (Instance* label = create_label(d, 15, 394, kBrowserNameLabelId)) {
    static const char16_t kNameLabel[] = u"File name:";
    send_message(d, label, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(kNameLabel), text_units(kNameLabel));
    send_message(d, label, LABEL_AUTOSIZE, 0, 0);
  }
  browser().name = create_instance(find_control_class(u"textEdit"), d, 85, 390, kCreateVisible, kBrowserNameId);
  if (Instance* n = browser().name) send_message(d, n, MSG_SET_SIZE, 290, 24);
  if (Instance* r = create_button(d, 385, 390, 90, 24, 0, kBrowserRefreshId, u"Refresh", 0, 0))
    add_listener(r, d, NT_CLICKED, &on_refresh);
  send_message(d, d, DIALOG_KEEP_ON_CLOSE, 0, 0);
  send_message(d, d, DIALOG_SET_CALLBACK, reinterpret_cast<intptr_t>(&on_browser_closed), 0);
  fill_tree();
  fill_list();
  set_name_field(model.name());
  send_message(d, d, DIALOG_SHOW, 1, 0);
}

// ---------------------------------------------------------------------------
// The configuration mode dialog

intptr_t on_mode_closed(int32_t, Instance*, Instance* dialog, intptr_t, intptr_t) {
  // The mode dialog's choice is the radio's selection. The dialog is forgotten before the callback
  // runs, so configuration_mode_dialog_open already answers false inside it.
  const int choice = radio_get_selection(find_child(dialog, kRadioId));
  state().mode = nullptr;
  std::function<void(int)> closed = std::move(state().mode_closed);
  if (closed) closed(choice);
  return 0;
}

// Carries out the document commands' requests with the window's controls. Page-related requests go
// through the hooks, which are held by reference and must outlive this view.
class WindowDocumentView final : public plenzo::DocumentView {
 public:
  explicit WindowDocumentView(const ConfigurationPageHooks& hooks) : hooks_(hooks) {}
  void message_box(const std::u16string& text, const std::u16string& title, int style,
                   std::function<void(int)> closed) override {
    Instance* box = show_message_box_cb(text.c_str(), title.c_str(), dialog_kind(style), &on_box_closed);
    // When no box can be created, the callback still runs at once with Cancel, so the caller's
    // flow always gets an answer.
    if (!box) {
      if (closed) closed(plenzo::kAnswerCancel);
      return;
    }
    // Boxes with the help title get no close box.
    if (title == plenzo::kHelpTitle) send_message(box, box, DIALOG_NO_CLOSE_BOX, 0, 0);
    state().boxes[box] = std::move(closed);
  }
  void show_error_message(int code) override { ::plenzo::show_error_message(code); }
  void show_save_error(int code, const std::u16string& note) override {
    show_message_box(plenzo::error_box_text(code, note).c_str(), u"Error", kDialogError);
  }
  void show_file_browser(FileBrowser& model, std::function<int(bool)> result) override {
    // The same model's browser is reused: only the result callback and the title change, then the
    // tree, list and name are refilled and the dialog shown again.
    if (browser().dialog && browser().model == &model) {
      browser().result = std::move(result);
      send_message(browser().dialog, browser().dialog, DIALOG_SET_TITLE,
                   reinterpret_cast<intptr_t>(model.open_mode() ? u"  Open" : u"  Save"), 0);
      fill_tree();
      fill_list();
      set_name_field(model.name());
      send_message(browser().dialog, browser().dialog, DIALOG_SHOW, 1, 0);
      return;
    }
    // A browser for another model is destroyed before a new one is built.
    destroy_file_browser();
    build_browser_dialog(model, std::move(result));
  }
  void hide_file_browser() override {
    if (browser().dialog) send_message(browser().dialog, browser().dialog, DIALOG_SHOW, 0, 0);
  }
  void destroy_file_browser() override {
    Instance* d = browser().dialog;
    // The state is cleared before the removal, so handlers that run during or after it see no
    // dialog and no model.
    browser() = BrowserDialog{};
    if (!d) return;
    pop_modal(d);
    show_instance(d, 0);
    if (state().in_close)
      add_timer(d, 0, &remove_later);
    else
      remove_instance(&d);
  }
  void close_configuration_page(int flag) override { ::plenzo::close_configuration_page(flag); }
  void show_operation_page(int mode, const std::u16string& path) override {
    ::plenzo::show_operation_page(mode, path.c_str());
  }
  void show_configuration_page(const std::u16string& title) override {
    // The title is remembered even without a show_page hook; configuration_page_title returns it.
    state().page_title = title;
    if (hooks_.show_page) hooks_.show_page(title);
  }
  void set_save_items_enabled(bool enabled) override {
    if (Instance* menu = main_menu(0)) {
      // Menu items 2 and 3 are the save items; the flag is 1 to disable them and 0 to enable them.
      send_message(menu, menu, MENU_SET_DISABLED, 2, enabled ? 0 : 1);
      send_message(menu, menu, MENU_SET_DISABLED, 3, enabled ? 0 : 1);
    }
  }
  void refresh_after_load() override { plenzo::refresh_after_load(); }
  void update_nulvo_button() override {
    if (hooks_.update_nulvo_button) hooks_.update_nulvo_button();
  }
  void show_revision_chooser(std::function<int(const plenzo::RevisionChoice*)> chosen) override {
    if (hooks_.show_revision_chooser) hooks_.show_revision_chooser(std::move(chosen));
  }
  bool configuration_mode_dialog_open() override { return state().mode != nullptr; }
  void show_configuration_mode_dialog(std::function<void(int)> closed) override {
    // Sized from the mode background class. The OK button is centered: a width of 300 puts it at x
    // 115. The two radio choices sit at y 0 and y 78 inside the radio.
    Instance* d = create_dialog_at(200, 165);
    if (!d) return;
    const int32_t w = class_width(kModeClass), h = class_height(kModeClass);
    send_message(d, d, DIALOG_SET_BACKGROUND, kModeClass, 0);
    send_message(d, d, MSG_SET_SIZE, w, h);
    send_message(d, d, DIALOG_SET_BUTTONS, kDialogNone, 0);
    if (Instance* ok = create_button(d, (w - 70) / 2, h - 45, 70, 24, 0, kOkId, u"OK", 0, 0))
      send_message(d, d, DIALOG_ADD_BUTTON, reinterpret_cast<intptr_t>(ok), 0);
    if (Instance* radio = create_instance(find_control_class(u"radio"), d, 34, 63, kCreateVisible, kRadioId)) {
      send_message(d, radio, MSG_SET_SIZE, 20, 160);
      send_message(d, radio, RADIO_ADD_AT_Y, 0, 0);
      send_message(d, radio, RADIO_ADD_AT_Y, 78, 1);
    }
    send_message(d, d, DIALOG_SET_CALLBACK, reinterpret_cast<intptr_t>(&on_mode_closed), 0);
    send_message(d, d, DIALOG_SHOW, 1, 0);
    // Recorded after showing, so configuration_mode_dialog_open turns true only once the dialog is
    // up; a failed create leaves it false and never calls closed.
    state().mode = d;
    state().mode_closed = std::move(closed);
  }
  void exit_application() override { ::plenzo::exit_application(); }

 private:
  const ConfigurationPageHooks& hooks_;
};

}  // namespace

Instance* configuration_mode_dialog() { return state().mode; }
Instance* file_browser_dialog() { return browser().dialog; }
const std::u16string& configuration_page_title() { return state().page_title; }

// Each view keeps a reference to hooks, so hooks must outlive the returned view.
std::unique_ptr<plenzo::DocumentView> make_window_document_view(const ConfigurationPageHooks& hooks) {
  return std::make_unique<WindowDocumentView>(hooks);
}

}  // namespace plenzo
