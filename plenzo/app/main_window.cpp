// The main window's content, built once at start-up after the UI library is
// up: plenzo's pictures, the control classes, the background, the main page
// with the operation page and the tool bar, the menus and the dialog layer.
#include <string>

#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/skin/skin.h"
#include "plenzo/app/app.h"
#include "plenzo/app/main_window.h"
#include "plenzo/app/program.h"
#include "plenzo/app/config_page.h"
#include "plenzo/app/app_views.h"
#include "plenzo/app/window_state.h"
#include "plenzo/documents/documents.h"
#include "plenzo/binding/scan_binding.h"
#include "libplenzo/host/host.h"
#include "plenzo/shell/shell.h"
#include "plenzo/sheetflow/configuration_services.h"
#include "plenzo/sheetflow/sheet_flow.h"

namespace plenzo {

using namespace kv::host;
using namespace kv::ui;

namespace {

constexpr int32_t kBackgroundClass = 0x5710;

intptr_t exit_when_closed(int32_t, Instance*, Instance*, intptr_t, intptr_t) { exit_application(); }

void binding_box(const char16_t* text, const char16_t* title, int style) { show_message_box(text, title, style); }

}  // namespace

int character_def_answer() { return window_state().skin_answer; }

void remove_main_window() {
  // Controls with C-heap storage (list and menu items) give it back in their
  // destroy handlers, which the end of the stage does not run.
  Instance* root = get_root();
  if (!root || !root->container) return;
  close_configuration_page_widgets(1);
  for (Instance* child = root->container->first_container; child; child = child->container->next_container) {
    if (child->container->flags & kContainerDeleted) continue;
    Instance* ref = child;
    remove_instance(&ref);
  }
  stage_collect_deleted(current_stage());
  set_dialog_layer(nullptr);
  drop_window_state();
}

void application_exit() {
  stop_message_socket();
  remove_main_window();
}

void load_window_skins() {
  char folder[4096] = {};
  exe_directory_ansi(folder, sizeof folder);
  window_state().skin_answer = load_def_file((std::string(folder) + "character.def").c_str(), nullptr);
  register_control_classes();
}

void build_main_window() {
  load_window_skins();
  build_window_content();
}

void build_window_content() {
  Instance* root = get_root();
  create_instance(kBackgroundClass, root, 0, 0, kCreateVisible, 0);
  const int32_t sprite = find_control_class(u"normalSprite");
  Instance* main_page = create_instance(sprite, root, 0, 0, kCreateVisible, 1);
  build_operations_page(main_page);
  build_tool_buttons(main_page);
  build_main_menus(2);
  set_dialog_layer(create_instance(sprite, root, 0, 0, kCreateVisible | kCreateLayered, 3));
  close_configuration_page(1);
  // From here on the binding's messages are boxes in the window.
  if (Program* program = current_program()) program->binding().set_message_box(&binding_box);
  // The configuration map or the window's own pictures are unusable: say so
  // in the window; closing the box ends the program.
  const int status = startup_config_status();
  const bool unusable = status != 0 || character_def_answer() != 0;
  const char16_t* text = status == -2 ? kConfigMatchText : unusable ? kConfigOpenText : nullptr;
  if (text) show_message_box_cb(text, u"Error", kDialogError, &exit_when_closed);
}

}  // namespace plenzo
