// The main window's state on the window's root.
#include "plenzo/app/window_state.h"

namespace plenzo {

namespace {

kv::ui::Container* window_record() {
  Instance* root = kv::ui::get_root();
  return root ? root->container : nullptr;
}

}  // namespace

// The members are built in declaration order. configuration comes before the two views, which read
// its hooks. The views and both states come before document_commands and operation_flow, which
// take references to them.
WindowState::WindowState()
    : document_view(make_window_document_view(configuration.hooks)),
      operation_view(make_window_operation_view(configuration.hooks)),
      document_commands(*document_view, document_state, configuration.services),
      operation_flow(*operation_view, operation_state, document_commands) {}

WindowState& window_state() {
  kv::ui::Container* c = window_record();
  // The first call makes the state, and it stays on the container until drop_window_state deletes
  // it.
  if (!c->control_data) c->control_data = new WindowState;
  return *static_cast<WindowState*>(c->control_data);
}

WindowState* current_window_state() {
  kv::ui::Container* c = window_record();
  return c ? static_cast<WindowState*>(c->control_data) : nullptr;
}

void drop_window_state() {
  kv::ui::Container* c = window_record();
  if (!c || !c->control_data) return;
  auto* state = static_cast<WindowState*>(c->control_data);
  // The pointer is cleared before the delete, so current_window_state already answers null while
  // the state's members are being destroyed.
  c->control_data = nullptr;
  delete state;
}

}  // namespace plenzo
