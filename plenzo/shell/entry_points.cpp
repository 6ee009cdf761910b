// The installed entry-point tables.
#include "plenzo/shell/entry_points.h"

namespace plenzo {

namespace {

kv::ui::UiEntryPoints g_ui;
AppEntryPoints g_app;

}  // namespace

// A null table installs an all-null one, so every entry reads as absent and callers skip it. The
// table is copied, so the caller's need not outlive this call.
void set_entry_points(const kv::ui::UiEntryPoints* ui, const AppEntryPoints* app) {
  g_ui = ui ? *ui : kv::ui::UiEntryPoints{};
  g_app = app ? *app : AppEntryPoints{};
}
const kv::ui::UiEntryPoints& ui_entry_points() { return g_ui; }
const AppEntryPoints& app_entry_points() { return g_app; }

}  // namespace plenzo
