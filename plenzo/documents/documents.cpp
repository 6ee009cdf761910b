#include "plenzo/documents/documents.h"

#include <memory>
#include <string>
#include <vector>

#include "libplenzo/host/host.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/identity/identity.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/sheetflow/configuration_list.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"

namespace plenzo {

namespace {

// The window's view and its state, installed together; null without a window.
struct Installed {
  DocumentView* view = nullptr;
  DocumentState* state = nullptr;
};
Installed g_window;

// A view that shows nothing, so the commands run without a window.
class NoView : public DocumentView {
 public:
  void message_box(const std::u16string&, const std::u16string&, int, std::function<void(int)>) override {}
  void show_error_message(int) override {}
  void show_file_browser(FileBrowser&, std::function<int(bool)>) override {}
  void hide_file_browser() override {}
  void destroy_file_browser() override {}
  void close_configuration_page(int) override {}
  void show_operation_page(int, const std::u16string&) override {}
  void show_configuration_page(const std::u16string&) override {}
  void set_save_items_enabled(bool) override {}
  void refresh_after_load() override {}
  void update_nulvo_button() override {}
  void show_revision_chooser(std::function<int(const RevisionChoice*)>) override {}
  bool configuration_mode_dialog_open() override { return false; }
  void show_configuration_mode_dialog(std::function<void(int)>) override {}
  void exit_application() override {}
};

DocumentView& view() {
  static NoView none;
  return g_window.view ? *g_window.view : none;
}

void show_error(int code) { view().show_error_message(code); }

int pending() { return g_window.state ? g_window.state->pending : -1; }
void set_pending(int command) {
  if (g_window.state) g_window.state->pending = command;
}

bool file_readable(const std::u16string& path) {
  const intptr_t h = kv::host::open_file_handle(path.c_str(), kv::host::kFileRead);
  if (h == kv::host::kInvalidHandle) return false;
  kv::host::close_file(h);
  return true;
}

// Tries `call` with the bound library and, when that fails, once with the
// other one. A second failure binds the first library again, so the pages'
// rows and the binding stay the same library. Answers the last result.
template <typename Call>
int32_t with_library_retry(Call call) {
  int32_t r = call(scan_binding());
  if (r == 0) return 0;
  const LibraryKind first = current_library();
  switch_scan_library();
  if (current_library() == first) return r;
  r = call(scan_binding());
  if (r != 0) rebind_library(first);
  return r;
}

void run_pending() {
  const int command = pending();
  if (command >= 0) run_document_command(command);
}

void clear_modified() { clear_modified_flags(); }

void notice_saved(const std::u16string& path, std::function<void(int)> closed) {
  view().message_box(u"Save as : " + path, u"Notice", kBoxOk, std::move(closed));
}

FileBrowser& browser_for(DocumentState& state, int mask, bool open_mode) {
  std::unique_ptr<FileBrowser>& b = state.browser;
  if (!b) {
    b = std::make_unique<FileBrowser>(mask);
  } else {
    b->set_mask(mask);
    b->refresh();
  }
  b->set_open_mode(open_mode);
  return *b;
}

void show_browser(int mask, bool open_mode, std::function<int(bool)> result) {
  if (!g_window.state) return;  // no window to show it in
  FileBrowser& b = browser_for(*g_window.state, mask, open_mode);
  view().show_file_browser(b, std::move(result));
}

// The configuration's values into the library, then SaveConfigFileAs. A
// store answering 3 (no tab list) does not stop the save.
int32_t save_configuration_file(const std::u16string& path) {
  store_settings_to_device();
  const ScanBindingTable& b = scan_binding();
  return b.SaveConfigFileAs ? b.SaveConfigFileAs(path.c_str()) : 4;
}

enum class SaveKind { kSave, kSaveAs, kExport };

// The save and export dialogs' result.
int on_save_chosen(SaveKind kind, bool cancelled) {
  if (cancelled) {
    // A cancel changes nothing: the flags stay and the waiting command is dropped.
    if (kind != SaveKind::kExport) set_pending(-1);
    return 0;
  }
  FileBrowser* b = file_browser();
  std::u16string path;
  if (int code = b ? checked_chosen_path(*b, path) : 8) {
    show_error(code);
    return 1;
  }
  const std::u16string ext = kind == SaveKind::kExport ? u".txt" : u".conf";
  if (!ends_with_nocase(path, ext)) path += ext;
  if (!path_within_limits(path)) {
    show_error(8);
    return 1;
  }
  if (kind != SaveKind::kExport) store_settings_to_device();
  const bool take_name = kind == SaveKind::kSave;
  if (!file_readable(path)) {
    if (save_document_as(path) != 0) return 1;
    if (take_name) set_document_name(path);
    return 0;
  }
  view().message_box(kOverwriteText, u"Warning", kBoxYesNo, [path, take_name](int answer) {
    if (answer != kAnswerYes) return;  // No: the browser stays open
    if (save_document_as(path) != 0) return;
    if (take_name) set_document_name(path);
    view().hide_file_browser();
  });
  return 1;
}

int on_open_config_chosen(bool cancelled) {
  if (cancelled) return 0;
  FileBrowser* b = file_browser();
  const std::u16string path = b ? b->chosen_file_path() : std::u16string();
  if (path.empty()) {
    show_error(5);
    return 1;
  }
  if (!path_within_limits(path)) {
    show_error(8);
    return 1;
  }
  const int32_t r = with_library_retry(
      [&](const ScanBindingTable& t) { return t.OpenConfFile ? t.OpenConfFile(path.c_str()) : 4; });
  if (r != 0) {
    show_error(r);
    return 1;
  }
  set_document_name(path);
  char16_t info[512] = {};
  if (scan_binding().get_CurrentConfInfo) scan_binding().get_CurrentConfInfo(info);
  parse_machine_info(info);
  show_loaded_configuration(info);
  view().refresh_after_load();
  load_settings_from_device(-1);
  clear_modified_flags();
  view().update_nulvo_button();
  set_came_from_scanner(0);
  return 0;
}

// The download and upgrade pages' file checks: 0 and the path, or the code.
int checked_open_path(const std::vector<std::u16string>& extensions, std::u16string& path) {
  FileBrowser* b = file_browser();
  path = b ? b->chosen_file_path() : std::u16string();
  if (path.empty() || !path_within_limits(path)) return 8;
  bool known = false;
  for (const std::u16string& e : extensions) known |= ends_with_nocase(path, e);
  if (!known) return 5;
  if (!file_readable(path)) return 4;
  return 0;
}

int on_operation_file_chosen(bool cancelled, int mode, const std::vector<std::u16string>& extensions) {
  if (cancelled) return 0;
  std::u16string path;
  if (int code = checked_open_path(extensions, path)) {
    show_error(code);
    return 1;
  }
  set_document_name(u"");
  view().show_operation_page(mode, path);
  return 0;
}

void on_configuration_mode_chosen(int choice) {
  if (choice == 0) {
    request_document_command(kCommandUploadPage);
    set_came_from_scanner(1);
  } else {
    view().update_nulvo_button();
    set_came_from_scanner(0);
  }
}

// The first piece of the row's text split at any of "Revision ".
std::u16string revision_of_row(const std::u16string& row) {
  const std::u16string delimiters = u"Revision ";
  const size_t start = row.find_first_not_of(delimiters);
  if (start == std::u16string::npos) return {};
  const size_t end = row.find_first_of(delimiters, start);
  return row.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

int on_revision_chosen(const RevisionChoice* choice) {
  if (!choice || choice->row_text.empty()) return 0;
  const std::u16string revision = revision_of_row(choice->row_text);
  char16_t dir[4096];
  kv::host::exe_directory(dir, sizeof dir / sizeof dir[0]);
  const std::u16string folder = std::u16string(dir) + u"bin";
  note_program_folder(kv::text::to_utf8(dir));
  set_model_and_revision(choice->model.c_str(), revision.c_str());
  const std::u16string family = full_data_name();
  const int32_t r = with_library_retry([&](const ScanBindingTable& t) {
    return t.NewConfig ? t.NewConfig(family.c_str(), choice->model.c_str(), revision.c_str(), folder.c_str()) : 4;
  });
  if (r != 0) {
    show_error(r);
    return 1;
  }
  set_current_configuration(choice->model, revision);
  view().refresh_after_load();
  load_settings_from_device(-1);
  clear_modified_flags();
  view().show_configuration_page(choice->caption + u" " + revision);
  view().set_save_items_enabled(true);
  if (!view().configuration_mode_dialog_open()) view().show_configuration_mode_dialog(on_configuration_mode_chosen);
  return 0;
}

void on_save_question(int answer) {
  if (answer == kAnswerYes) {
    const std::u16string name = document_name();
    if (!ends_with_nocase(name, u".conf")) {
      show_browser(kMaskConfiguration, false, [](bool c) { return on_save_chosen(SaveKind::kSave, c); });
      return;
    }
    if (const int32_t r = save_configuration_file(name)) {
      show_error(r);
      set_pending(-1);  // the save failed: the command does not run later either
      return;
    }
    run_pending();
    notice_saved(name, nullptr);
    clear_modified();
  } else if (answer == kAnswerNo) {
    clear_modified();
    run_pending();
  } else {
    set_pending(-1);
  }
}

std::u16string field_text(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return {text, n};
}

}  // namespace

const DocumentState& document_state() {
  static const DocumentState at_start;
  return g_window.state ? *g_window.state : at_start;
}

void set_document_view(DocumentView* v, DocumentState* state) {
  g_window.view = v;
  g_window.state = state;
}

DocumentView* document_view() { return g_window.view; }

void show_keyboard_layout_browser(std::function<int(bool cancelled, const std::u16string& path)> chosen) {
  show_browser(kMaskKeyboardLayout, true, [chosen = std::move(chosen)](bool cancelled) {
    const FileBrowser* b = file_browser();
    return chosen(cancelled, !cancelled && b ? b->chosen_file_path() : std::u16string());
  });
}

FileBrowser* file_browser() { return g_window.state ? g_window.state->browser.get() : nullptr; }

void drop_file_browser() {
  if (g_window.state) g_window.state->browser.reset();
}

int checked_chosen_path(const FileBrowser& browser, std::u16string& path) {
  path.clear();
  if (!browser.is_valid_file_name()) return 8;
  path = browser.chosen_file_path();
  if (path.empty() || !path_within_limits(path)) {
    path.clear();
    return 8;
  }
  return 0;
}

void request_document_command(int command) {
  set_pending(command);
  const bool always = command == kCommandSave || command == kCommandSaveAs || command == kCommandExport;
  if (always || !is_configuration_modified()) {
    run_document_command(command);
    return;
  }
  view().message_box(kSaveChangesText, u"Warning", kBoxYesNoCancel, on_save_question);
}

void run_document_command(int command) {
  DocumentView& v = view();
  set_pending(-1);
  switch (command) {
    case kCommandNew:
      v.close_configuration_page(1);
      set_document_name(u"");
      v.show_revision_chooser(on_revision_chosen);
      break;
    case kCommandOpen:
      show_browser(kMaskConfiguration, true, on_open_config_chosen);
      break;
    case kCommandSave:
      if (!document_name().empty()) {
        if (const int32_t r = save_configuration_file(document_name())) {
          show_error(r);
          break;
        }
        notice_saved(document_name(), nullptr);
        clear_modified();
      } else {
        show_browser(kMaskConfiguration, false, [](bool c) { return on_save_chosen(SaveKind::kSave, c); });
      }
      break;
    case kCommandSaveAs:
      show_browser(kMaskConfiguration, false, [](bool c) { return on_save_chosen(SaveKind::kSaveAs, c); });
      break;
    case kCommandExport:
      show_browser(kMaskInformation, false, [](bool c) { return on_save_chosen(SaveKind::kExport, c); });
      break;
    case kCommandExit:
      v.close_configuration_page(1);
      v.exit_application();
      break;
    case kCommandUploadPage:
    case kCommandDiagnosticPage:
    case kCommandToolsPage:
      set_document_name(u"");
      v.show_operation_page(command, u"");
      break;
    case kCommandUpgradePage:
      show_browser(kMaskPackage, true, [](bool c) {
        return on_operation_file_chosen(c, kPageUpgrade, {u".scp", u".bin", u".pkg"});
      });
      break;
    case kCommandDownloadPage:
      show_browser(kMaskConfiguration, true,
                   [](bool c) { return on_operation_file_chosen(c, kPageDownload, {u".conf"}); });
      break;
    case kCommandClose:
      v.close_configuration_page(1);
      set_document_name(u"");
      break;
    default:
      break;
  }
}

int save_document_as(const std::u16string& path) {
  const bool conf = ends_with_nocase(path, u".conf");
  int r = 0;
  if (conf) {
    const ScanBindingTable& b = scan_binding();
    r = b.SaveConfigFileAs ? b.SaveConfigFileAs(path.c_str()) : 4;
  } else {
    r = write_configuration_list(path.c_str());
  }
  if (r != 0) {
    if (r > 0) show_error(r);  // -1: the list had no tab list and said so
    return 1;
  }
  notice_saved(path, [](int) {
    if (pending() < 0) return;
    view().close_configuration_page(0);
    view().destroy_file_browser();
    drop_file_browser();
    run_pending();
  });
  if (conf) clear_modified();
  return 0;
}

std::u16string module_name_for(const std::u16string& word) {
  const kv::scan::ModuleRow* modules = scan_tables().modules;
  if (!modules || word.empty()) return word;
  for (int i = 0; i < kv::scan::kModuleRows && modules[i].name[0]; ++i) {
    const std::u16string name = field_text(modules[i].name, 256);
    if (name == word) return name;
    const size_t blank = name.find(u' ');
    if (blank != std::u16string::npos && name.substr(blank + 1) == word) return name;
  }
  return word;
}

LoadedConfiguration parse_loaded_configuration(const std::u16string& info, const std::u16string& family) {
  LoadedConfiguration out;
  const std::u16string rest = info.size() > family.size() ? info.substr(family.size() + 1) : std::u16string();
  std::vector<std::u16string> words;
  for (size_t at = 0; at <= rest.size();) {
    size_t blank = rest.find(u' ', at);
    if (blank == std::u16string::npos) blank = rest.size();
    words.push_back(rest.substr(at, blank - at));
    at = blank + 1;
  }
  const bool zevo = family == u"ZEVO";
  const size_t first = (zevo && rest.find(u"KESTRAVON") != std::u16string::npos) ? 1 : 0;
  const std::u16string word = first < words.size() ? words[first] : std::u16string();
  out.revision = first + 1 < words.size() ? words[first + 1] : std::u16string();
  // The map's module rows are named "KESTRAVON A334"; the text names "A334".
  out.model = module_name_for(word);
  if (zevo) {
    const size_t blank = rest.find(u' ');
    out.title = blank == std::u16string::npos ? std::u16string() : rest.substr(blank);
  } else {
    out.title = rest;
  }
  return out;
}

void show_loaded_configuration(const std::u16string& info) {
  DocumentView& v = view();
  v.close_configuration_page(1);
  set_current_configuration(current_model_name(), u"");
  const LoadedConfiguration c = parse_loaded_configuration(info, full_data_name());
  set_current_configuration(c.model, c.revision);
  v.show_configuration_page(c.title);
  v.set_save_items_enabled(true);
}

std::u16string about_text() {
  const kv::scan::FullListRow* families = scan_tables().families;
  std::u16string title = families ? field_text(families[0].title_text, 256) : std::u16string();
  return title + u"\n" + full_data_product_name();
}

const char16_t kHelpTitle[] = u"  Help";

std::u16string help_text() {
  static const char16_t* const kTexts[12] = {
      u"Kestravon Dravelkit",
      u" is an useful utility for easy scanner configuration, firmware upgrade, and on-line diagnostic. More "
      u"over, it allows you to handle complicated data formatting job via unique Ferroquill Premium.",
      u"\n\n\u25CF Configure",
      u"\n   Make a new configuration or change an existing configuration to customize your scanner settings.",
      u"\n\n\u25CF Download",
      u"\n   Download your desired scanner configuration into your scanner.",
      u"\n\n\u25CF Upload",
      u"\n   Upload the scanner configuration from your scanner.",
      u"\n\n\u25CF Upgrade",
      u"\n   Upgrade your scanner firmware.",
      u"\n\n\u25CF Tools",
      u"\n   It consists of two software tools. One is \u201COn-line diagnostic\u201D, it allows you to diagnose "
      u"your scanner. The other is \u201CFerroquill Premium\u201D, you can use it for complicated data formatting "
      u"and security mechanism.",
  };
  std::u16string text;
  for (const char16_t* t : kTexts) text += t;
  return text;
}

void show_about_box() { view().message_box(about_text(), u"  About", kBoxOk, nullptr); }
void show_help_box() { view().message_box(help_text(), kHelpTitle, kBoxOk, nullptr); }

void fill_document_services(ConfigurationServices& services) {
  services.model_name = [] { return current_model_name().c_str(); };
  services.revision = [] { return current_revision().c_str(); };
  services.tab_list = [] { return current_tab_list(); };
  services.came_from_scanner = [] { return came_from_scanner(); };
  services.store_settings_to_device = [] { store_settings_to_device(); };
  services.show_error_message = [](int code) { view().show_error_message(code); };
}

}  // namespace plenzo
