/*
 * Runs the configuration page's commands and builds its texts. Apply saves the current settings
 * into a new temporary file and hands that file's path to operation page 8. A confirmed reset
 * builds a new configuration through the bound library. The Nulvo button either warns, shows an
 * error, or starts a viewer and then polls for the child's end on timers. Each window action goes
 * through page_ui(), and every hook is checked for null, so with no living context the commands
 * still run but show nothing.
 */
#include "plenzo/page/page_commands.h"

#include <algorithm>

#include "libplenzo/core/timer/timer.h"
#include "libplenzo/host/host.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/page/document_state.h"
#include "plenzo/page/page_context.h"
#include "plenzo/page/setting_widgets.h"
#include "plenzo/sheetflow/configuration_services.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "plenzo/shell/services.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "scan/plain_errors.h"

namespace plenzo {

using enum kv::scan::PlainErrorCode;

namespace {

// Dropped silently when the living context has no message box hook.
void warning(const char16_t* text) {
  if (page_ui().show_message_box) page_ui().show_message_box(text, u"Warning", 1);
}

std::u16string program_folder() {
  char16_t dir[4096];
  kv::host::exe_directory(dir, sizeof dir / sizeof dir[0]);
  return dir;
}

// The services table of the list and the sheet flow.
const char16_t* model_name() { return current_model_name().c_str(); }
const char16_t* revision() { return current_revision().c_str(); }
void store_values() { store_settings_to_device(); }
// Called for its side effect on the default flags; the answer is discarded.
void refresh_default_flags() { is_setting_changed(0); }

}  // namespace

// A code of 0 means success and shows nothing.
void show_page_error(int code) {
  if (code != 0 && page_ui().show_error_message) page_ui().show_error_message(code);
}

// Every entry is a plain function with no captured state, so the table works against whichever
// page context lives when it is called.
ConfigurationServices configuration_page_services() {
  ConfigurationServices s;
  s.model_name = &model_name;
  s.revision = &revision;
  s.tab_list = &current_tab_list;
  s.came_from_scanner = &came_from_scanner;
  s.store_settings_to_device = &store_values;
  s.refresh_default_flags = &refresh_default_flags;
  s.has_changed_interface_settings = &has_changed_interface_settings;
  s.show_error_message = &show_page_error;
  return s;
}

// The new file is made first: if that fails, the previously remembered temporary file is left
// untouched. On a failed save the new file stays remembered and is deleted on the next Apply.
int apply_configuration() {
  // A name of its own in the temporary folder: the program folder may be
  // read-only, and two plenzo processes must not share the file.
  const std::u16string path = create_temp_config_file();
  if (path.empty()) {
    show_page_error(kPlainCreateFailed);
    return kPlainCreateFailed;
  }
  // Deleting must come before remembering: delete_temp_config removes the remembered path, so the
  // reverse order would delete the new file.
  delete_temp_config();
  remember_temp_config(path);
  store_settings_to_device();  // kPlainVersion (nothing editable) does not stop it
  auto save = scan_binding().SaveConfigFileAs;
  // A library without SaveConfigFileAs counts as a create failure.
  const int result = save != nullptr ? save(path.c_str()) : kPlainCreateFailed;
  if (result != 0) {
    show_page_error(result);
    return result;
  }
  if (page_ui().hide_configuration_page) page_ui().hide_configuration_page();
  if (page_ui().show_operation_page) page_ui().show_operation_page(8, path.c_str());
  return 0;
}

// Any answer other than 0 returns -1 without doing anything.
int on_reset_confirmed(int answer) {
  if (answer != 0) return -1;
  // "bin" is appended to the executable's directory text with no separator added.
  const std::u16string folder = program_folder() + u"bin";
  auto new_config = scan_binding().NewConfig;
  const int result = new_config != nullptr
                         ? new_config(full_data_name(), current_model_name().c_str(), current_revision().c_str(),
                                      folder.c_str())
                         : kPlainMismatch;
  if (result != 0) {
    show_page_error(result);
    return result;
  }
  // Order matters: the page is refreshed for the new configuration before its values are loaded,
  // and only then are the operation tabs updated.
  refresh_after_load();
  load_settings_from_device(-1);
  if (page_ui().update_operation_tabs) page_ui().update_operation_tabs();
  return 0;
}

// Only kStartViewer goes on past the switch. The cover shown here is hidden by on_child_poll_timer
// once the child ends.
NulvoOutcome on_nulvo_button(kv::sheet::SheetFlow& flow, const ConfigurationServices& services) {
  const NulvoButtonResult r = run_nulvo_button(flow, services);
  switch (r.kind) {
    case NulvoButtonResult::kNotAvailable: warning(kNotAvailableText); return NulvoOutcome::kNotAvailable;
    case NulvoButtonResult::kNothingChanged: warning(kNothingChangedText); return NulvoOutcome::kNothingChanged;
    case NulvoButtonResult::kError: show_page_error(r.error_code); return NulvoOutcome::kError;
    case NulvoButtonResult::kShown: return NulvoOutcome::kShown;
    case NulvoButtonResult::kStartViewer: break;
  }
  if (page_ui().show_cover) page_ui().show_cover();
  // The whole command line is one argument: the viewer reads the digits
  // from its end and the path before them, blanks and all.
  ::plenzo::run_viewer(u"Docuvio.exe", r.viewer_text.c_str());
  start_child_watch();
  return NulvoOutcome::kViewerStarted;
}

// The first poll comes after 500 ms; after that, each poll re-adds itself every 100 ms until the
// child is reported done.
void start_child_watch() { kv::ui::add_timer(nullptr, 500, &on_child_poll_timer); }

// A 0 from poll_child_process means the child is still running.
void on_child_poll_timer(void*) {
  if (::plenzo::poll_child_process() == 0) {
    kv::ui::add_timer(nullptr, 100, &on_child_poll_timer);
    return;
  }
  if (page_ui().hide_cover) page_ui().hide_cover();
  ::plenzo::simulate_click();
}

std::u16string full_data_window_title() {
  const kv::scan::FullListRow* families = scan_tables().families;
  if (families == nullptr) return {};
  // The field is the library's; one that fills it has no terminator.
  const char16_t* text = families[0].title_text;
  // The search is capped at 256 characters, so a field with no terminator ends at its array's end.
  return std::u16string(text, std::find(text, text + 256, u'\0'));
}

// For example, family "Scanner", model "M1" and revision "1.05" give "Scanner M1 Rev. 1.05".
std::u16string list_dialog_title() {
  std::u16string t = full_data_name();
  t += u" ";
  t += current_model_name();
  t += u" Rev. ";
  t += current_revision();
  return t;
}

// The product is the first line after its first blank, and the version is the second line after
// its first dot. For example, "Suite Tool\nv1.23" gives "(Generated by Tool 23)". A missing blank,
// line end or dot leaves that part empty, but the separating blank stays.
std::u16string generated_by_text(std::u16string_view product_text) {
  const size_t eol = product_text.find(u'\n');
  const std::u16string_view first = product_text.substr(0, eol);
  const std::u16string_view second =
      eol == std::u16string_view::npos ? std::u16string_view() : product_text.substr(eol + 1);
  const size_t blank = first.find(u' ');
  const std::u16string_view product = blank == std::u16string_view::npos ? std::u16string_view() : first.substr(blank + 1);
  std::u16string_view version = second.substr(0, second.find(u'\n'));
  const size_t dot = version.find(u'.');
  version = dot == std::u16string_view::npos ? std::u16string_view() : version.substr(dot + 1);
  std::u16string t = u"(Generated by ";
  t += product;
  t += u" ";
  t += version;
  t += u")";
  return t;
}

std::u16string file_name_label() {
  const std::u16string name = document_file_name();
  // "?" stands in when there is no document name.
  return u"File Name : " + (name.empty() ? std::u16string(u"?") : name);
}

std::u16string print_text(std::u16string_view list_text) {
  // Keeps at most kPrintTextChars - 1 characters.
  return std::u16string(list_text.substr(0, kPrintTextChars - 1));
}

int on_sheet_dialog_command(int command) {
  // Only command 11 acts, by asking for document command 4; every command answers 1.
  if (command == 11 && page_ui().request_document_command) page_ui().request_document_command(4);
  return 1;
}

}  // namespace plenzo
