// The main window's state, one record per role. The UI library's listeners
// and dialog callbacks carry no pointer of their own, so the record hangs on
// the window they run in (the stage root's own record, which the library
// leaves to its user): made on first use, dropped with the window's content,
// so a new window starts clean. Window thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libplenzo/core/stage/stage.h"
#include "plenzo/app/app_views.h"
#include "plenzo/app/config_page.h"
#include "plenzo/app/main_window.h"
#include "plenzo/batchui/batch_page.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/documents/documents.h"
#include "plenzo/page/page_commands.h"
#include "plenzo/page/page_context.h"
#include "plenzo/page/revision_chooser.h"
#include "plenzo/page/tab_pages.h"
#include "plenzo/values/configuration.h"
#include "plenzo/sheetflow/sheet_flow.h"

namespace plenzo {

using kv::ui::Instance;

// The document commands' windows: open message boxes, the file browser
// dialog, the configuration mode dialog, and what the page asked for.
struct DocumentWindowState {
  // Each open box with the answer it owes.
  std::map<Instance*, std::function<void(int)>> boxes;
  struct Browser {
    Instance* dialog = nullptr;
    Instance* tree = nullptr;
    Instance* list = nullptr;
    Instance* name = nullptr;
    plenzo::FileBrowser* model = nullptr;
    std::function<int(bool)> result;
    // The list's bound texts: four columns a row.
    std::vector<std::unique_ptr<char16_t[]>> texts;
  } browser;
  // Set while the browser's own close runs the documents' callback: a
  // dialog destroyed from there goes once the close is over.
  bool in_close = false;
  // Set while the browser fills its tree: its own selection is no user's.
  bool filling = false;
  Instance* mode = nullptr;
  std::function<void(int)> mode_closed;
  std::u16string page_title;
};

// The device operations' window side: timers and the conflict dialog.
struct OperationWindowState {
  // Pending one-shot timers own their function until they fire.
  std::list<std::function<void()>> timers;
  Instance* conflict = nullptr;
};

// The configuration page's tab panel as the page logic drives it.
class PanelPages : public plenzo::TabPages {
 public:
  Instance* panel = nullptr;
  int page_count() override;
  int find(std::u16string_view title) override;
  std::u16string title(int index) override;
  void remove(int index) override;
  void select(int index) override;
  void set_close_box(int index, bool on) override;
  int build(int tab, int position) override;
};

// The configuration page and its two dialogs. Made with the window: it
// fills the page logic's hooks, the setting handlers, the operation tabs'
// refreshes and the views' hooks, and connects the list and sheet services
// to the page. The page logic's context, the batch page's state and the
// values' error reporter are its members: in force while it lives.
struct ConfigurationPageState {
  ConfigurationPageState();
  ~ConfigurationPageState();
  ConfigurationPageState(const ConfigurationPageState&) = delete;
  ConfigurationPageState& operator=(const ConfigurationPageState&) = delete;

  Instance* page = nullptr;
  int32_t grid_id = kFirstGridId;
  std::map<plenzo::SettingHandler, kv::ui::ListenerProc> handlers;
  OperationTabsRefresh refresh;
  std::vector<plenzo::CategoryItem> items;  // the tree's items, in insertion order
  PanelPages pages;
  // The host page's rows are bound to these flags when the map lacks
  // ID_HOSTINTERFACE.
  uint8_t no_host_flags[2] = {};
  Instance* list_dialog = nullptr;
  std::u16string print_buffer;  // the print dialog keeps a pointer to it
  Instance* chooser = nullptr;
  std::vector<plenzo::ChooserItem> chooser_items;
  std::function<int(const RevisionPick*)> chosen;
  plenzo::BatchPageState batch;
  // The page logic's hooks and the tab panel.
  plenzo::PageContext context;
  // The value operations' errors go to the page's error box.
  plenzo::ValueErrorReporter value_errors{&plenzo::show_page_error};
  // What the document and operation views ask of the page.
  ConfigurationPageHooks hooks;
  // What the list, the document commands and the sheet flow read of the
  // page and the document.
  plenzo::ConfigurationServices services = plenzo::configuration_page_services();
  // The programming sheet's build, for the Nulvo button and the viewer's
  // option commands.
  kv::sheet::SheetFlow sheet_flow = plenzo::make_sheet_flow(services);
};

// The tool bar's and tools page's buttons, and the two menus.
inline constexpr int kToolButtons = 13;
struct CommandWindowState {
  Instance* tool_sprites[kToolButtons] = {};  // in the order of the buttons' table
  Instance* menus[2] = {};
  // The menus' own press handlers, run before the tool bar sees the press.
  kv::ui::EventHandler menu_host_press[2] = {};
};

// The AutoDetect dialog and what it shows, kept beside its widgets for
// reading back.
struct AutoDetectState {
  Instance* dialog = nullptr;
  int32_t bar_value = 0, bar_max = 100;
  std::u16string label, animation, button = u"Abort";
  bool animation_shown = false, button_enabled = true;
};

struct WindowState {
  WindowState();
  WindowState(const WindowState&) = delete;
  WindowState& operator=(const WindowState&) = delete;

  // load_def_file's answer for the window's character.def.
  int skin_answer = 0;
  OperationPage operation_page;
  DocumentWindowState documents;
  OperationWindowState operations;
  ConfigurationPageState configuration;
  CommandWindowState commands;
  AutoDetectState detect;
  int32_t detect_animation = 0;  // the dots' step, shared by every AutoDetect dialog
  // The views the lower layers draw through, what those layers keep for
  // the window, and the document commands and operation flow made with
  // them: all go with the window.
  std::unique_ptr<plenzo::DocumentView> document_view;
  std::unique_ptr<plenzo::OperationView> operation_view;
  plenzo::DocumentState document_state;
  plenzo::OperationState operation_state;
  plenzo::DocumentCommands document_commands;
  plenzo::OperationFlow operation_flow;
};

// The current window's state, made on first use.
WindowState& window_state();
// The current window's state when one was made, else null.
WindowState* current_window_state();
// Drops it (the window's content has gone) with everything it made.
void drop_window_state();

}  // namespace plenzo
