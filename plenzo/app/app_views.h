// The window's side of the device operations and the document commands:
// the views that plenzo/device and plenzo/documents draw through, made of
// the operation page's widgets and the controls' dialogs.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "libplenzo/core/stage/stage.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/documents/documents.h"

namespace plenzo {


// The configuration page's side of the views: the page's own code sets
// what it offers; an unset entry does nothing (or answers "no page").
struct ConfigurationPageHooks {
  std::function<void(const std::u16string& title)> show_page;
  std::function<bool()> return_to_page;
  std::function<void(std::function<int(const plenzo::RevisionChoice*)>)> show_revision_chooser;
  std::function<void()> update_nulvo_button;
};

// The window's two views over the page's hooks; the window's state makes
// them with itself and hands them to its document commands and operation
// flow.
std::unique_ptr<plenzo::DocumentView> make_window_document_view(const ConfigurationPageHooks& hooks);
std::unique_ptr<plenzo::OperationView> make_window_operation_view(const ConfigurationPageHooks& hooks);

// One line added to the operation page's status text (1 heading, 0 detail).
void add_operation_line(const std::u16string& text, int32_t style);

// The dialogs the views keep open, for tests (null when none is open).
kv::ui::Instance* conflict_choice_dialog();
kv::ui::Instance* configuration_mode_dialog();
kv::ui::Instance* file_browser_dialog();
// The file browser dialog's parts (ids inside file_browser_dialog()).
constexpr int32_t kBrowserTreeId = 1100, kBrowserListId = 1101, kBrowserNameId = 1102, kBrowserRefreshId = 1103,
                  kBrowserNameLabelId = 1104;
// The title of the configuration page last asked for (the page itself is
// the configuration page's own).
const std::u16string& configuration_page_title();

}  // namespace plenzo
