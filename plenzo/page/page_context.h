// The configuration page's window side as the page logic reaches it: the
// window's hooks, the tab panel while the page exists, and what runs after
// the batch page went. The window's page state owns one for the window's
// life; a test makes its own. The setting handlers' listeners and the
// services' error callbacks carry no pointer of their own, so the page logic
// acts on the one that lives: made, it is the page's; gone, the one made
// before it is again. Without one the hooks are empty and there is no tab
// panel.
#pragma once
#include "plenzo/page/page_commands.h"
#include "plenzo/page/tab_pages.h"

namespace plenzo {

class PageContext {
 public:
  PageContext();
  ~PageContext();
  PageContext(const PageContext&) = delete;
  PageContext& operator=(const PageContext&) = delete;

  PageUi ui;
  // The configuration page's tab panel, set while the page exists (null
  // before). refresh_after_load removes rule pages from it.
  TabPages* pages = nullptr;
  // Run after refresh_batch_tab removed the batch page, so the page's own
  // code forgets its controls.
  void (*batch_page_removed)() = nullptr;

 private:
  PageContext* previous_;
};

// The living context's parts (empty hooks and no panel without one).
const PageUi& page_ui();
TabPages* configuration_tab_pages();
void (*batch_page_removed_hook())();

}  // namespace plenzo
