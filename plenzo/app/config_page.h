// The configuration page's widgets: the page at (0, 125) on the main page
// (category tree in its panel, tab panel of setting pages, the seven
// buttons), the setting pages' grids bound in place to scan's setting
// rows, the configuration list dialog and the revision chooser. What the
// page decides is kvplenzo_page's; this is where it meets the controls.
// Window thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "libplenzo/core/stage/stage.h"
#include "plenzo/page/setting_widgets.h"

namespace plenzo {

using kv::ui::Instance;
using kv::ui::ListenerProc;

inline constexpr int32_t kConfigPageId = 1;  // under the main page
inline constexpr int32_t kConfigPanelId = 1, kConfigTreeId = 2, kConfigTabPanelId = 3;
inline constexpr int32_t kNulvoButtonId = 10;
inline constexpr int32_t kFirstGridId = 1000;
inline constexpr int32_t kConfigBackgroundClass = 0x5711;

// The page for the current model and revision: the page background, then
// the page built with the title, or refreshed when it exists.
Instance* show_configuration_page(const std::u16string& title);
// The container, null before the first build and after a destroy.
Instance* configuration_page();
Instance* build_configuration_page(const std::u16string& title);
// Shows a hidden page (binding the remembered library again), sets the
// panel's title when given, fills the category tree again.
void refresh_configuration_page(Instance* page, const char16_t* title);
void reset_config_tabs(Instance* page);
Instance* find_tab_panel();
Instance* category_tree();
// Closing the configuration: flag 1 destroys the page (and deletes the
// temporary configuration file), flag 0 hides it.
void close_configuration_page_widgets(int32_t flag);
// Back from the download page of an applied configuration: the page
// background and the page shown again. False when there is no page.
bool return_to_configuration_page();

// One tab page (batch, host or setting page) after `position` (-1: at the
// end); its index, -1 when the tab is no setting tab.
int build_grid_page(Instance* tab_panel, int tab, int position);
// The grid of a page (its first item), null when none.
Instance* page_grid(Instance* tab_panel, int index);
// Next grid id (1000 for the first).
int32_t next_grid_id();

void update_operation_tabs();
void update_nulvo_button();
void enable_nulvo_button(int32_t flag);

// Called at the end of update_operation_tabs with the grids of the host
// page and the first operation-mode page found (null when absent), for the
// special settings' refreshes.
struct OperationTabsRefresh {
  void (*host_interface)(Instance* grid) = nullptr;
  void (*bt_operation_modes)(Instance* grid) = nullptr;
  void (*fa_operation_modes)(Instance* grid) = nullptr;
  void (*trigger_modes)(Instance* grid) = nullptr;
  // The host page's grid NT_SELECTED (its grid, row, text): apply_host_option.
  void (*apply_host_option)(Instance* grid, int32_t row, const char16_t* text) = nullptr;
};

// The configuration list dialog (class 0x5756) with the title text; shown.
Instance* show_programming_sheet_dialog(const std::u16string& title);
Instance* configuration_list_dialog();

// The revision chooser (class 0x5755), shown. `chosen` gets null for a
// cancel (or the close box), else the pick; it answers 1 to keep the
// dialog open.
struct RevisionPick {
  std::u16string row_text;  // the selected row ("Revision 1.00.05"), empty for none
  std::u16string model;     // the selected model leaf's module name, empty for a folder
  std::u16string caption;   // the selected tree item's text
};
Instance* show_revision_chooser(std::function<int(const RevisionPick*)> chosen);
Instance* revision_chooser();

}  // namespace plenzo
