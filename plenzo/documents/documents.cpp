/*
 * Carries out the configuration window's document commands: new, open, save, save as, export,
 * close, exit and the switches to the operation pages. request_document_command keeps the command
 * pending in DocumentState and may first ask to save changes; run_pending later runs it. File
 * choices go through one FileBrowser kept in the state and reused, whose result callbacks
 * (on_*_chosen) check the path, call the bound scan library and refresh the view. Opening and
 * creating a configuration retry with the other library, and save errors carry the replace
 * routine's note about kept copies. Free helpers parse a loaded configuration's info text and
 * build the About and Help texts.
 */
#include "plenzo/documents/documents.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "libplenzo/host/host.h"
#include "platform/replace_file.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/identity/identity.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/sheetflow/configuration_list.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "scan/plain_errors.h"

namespace plenzo {

using enum kv::scan::PlainErrorCode;

namespace {

// Existence is tested by opening the file for reading. The saves use it to decide whether to ask
// before overwriting; the operation pages use it to reject files that cannot be read.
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
  // When switching leaves the same library bound, there is no other library to try: the first
  // result is answered and nothing is rebound.
  if (current_library() == first) return r;
  r = call(scan_binding());
  if (r != 0) rebind_library(first);
  return r;
}

void clear_modified() { clear_modified_flags(); }

// A note of the replace routine in the lines of plenzo's boxes.
std::u16string box_lines(const std::string& note) {
  std::u16string text;
  for (char16_t c : kv::text::from_utf8(note)) {
    if (c == u'\n') text += u'\r';
    text += c;
  }
  return text;
}

std::u16string old_copy_note(const std::u16string& path, kv::replace_file::Told when) {
  return box_lines(kv::replace_file::old_copy_note(kv::text::to_utf8(path), when));
}

// The browser is created on first use with the mask. Later calls reuse it, change its mask and
// refresh its listing. The open mode is set on every call.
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

// The configuration's values into the library, then SaveConfigFileAs. A
// store answering kPlainVersion (no tab list) does not stop the save.
int32_t save_configuration_file(const std::u16string& path) {
  // The value returned by the store is not checked; only SaveConfigFileAs decides the result, and
  // a missing entry gives kPlainNoFile.
  store_settings_to_device();
  const ScanBindingTable& b = scan_binding();
  return b.SaveConfigFileAs ? b.SaveConfigFileAs(path.c_str()) : kPlainNoFile;
}

// The first piece of the row's text split at any of "Revision ".
std::u16string revision_of_row(const std::u16string& row) {
  // The string is a set of characters, not a word: both searches skip or stop at any of 'R', 'e',
  // 'v', 'i', 's', 'o', 'n' and ' '. "Revision A1 x" gives "A1".
  const std::u16string delimiters = u"Revision ";
  const size_t start = row.find_first_not_of(delimiters);
  if (start == std::u16string::npos) return {};
  const size_t end = row.find_first_of(delimiters, start);
  return row.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

// Reads at most `capacity` units, so a row field without a terminator stays bounded.
std::u16string field_text(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return {text, n};
}

}  // namespace

DocumentCommands::DocumentCommands(DocumentView& view, DocumentState& state, const ConfigurationServices& services)
    : view_(view), state_(state), services_(services) {}

void DocumentCommands::show_error(int code) { view_.show_error_message(code); }

void DocumentCommands::show_save_error(int code, const std::u16string& path) {
  // Only the two save codes map to an errno for the replace routine's failure note. Any other
  // code, or an empty note, falls back to the plain error box.
  int error = 0;
  if (code == kPlainOldCopyKept) error = EEXIST;
  if (code == kPlainSaveUnderWay) error = EBUSY;
  const std::string note = error != 0 ? kv::replace_file::failure_note(kv::text::to_utf8(path), error) : "";
  if (note.empty())
    show_error(code);
  else
    view_.show_save_error(code, box_lines(note));
}

void DocumentCommands::tell_old_copy(const std::u16string& path) {
  const std::u16string note = old_copy_note(path, kv::replace_file::Told::Open);
  // The warning box appears only when the routine reports a leftover copy of the opened file.
  if (!note.empty()) view_.message_box(note, u"Warning", kBoxOk, nullptr);
}

int DocumentCommands::pending() const { return state_.pending; }

void DocumentCommands::set_pending(int command) { state_.pending = command; }

void DocumentCommands::run_pending() {
  const int command = pending();
  // -1 means nothing is pending. run_document_command clears the pending command itself before
  // running it.
  if (command >= 0) run_document_command(command);
}

void DocumentCommands::notice_saved(const std::u16string& path, std::function<void(int)> closed) {
  // A copy an earlier, interrupted save left is still there: said in the
  // same box, which tells that this save landed.
  const std::u16string note = old_copy_note(path, kv::replace_file::Told::Saved);
  view_.message_box(u"Save as : " + path + (note.empty() ? u"" : u"\r\n" + note), u"Notice", kBoxOk,
                    std::move(closed));
}

void DocumentCommands::show_browser(int mask, bool open_mode, std::function<int(bool)> result) {
  FileBrowser& b = browser_for(state_, mask, open_mode);
  view_.show_file_browser(b, std::move(result));
}

// The save and export dialogs' result.
int DocumentCommands::on_save_chosen(SaveKind kind, bool cancelled) {
  // The result is 1 after a shown error or while the overwrite question is open, and 0 otherwise;
  // per the answer handler below, the browser stays open on 1.
  if (cancelled) {
    // A cancel changes nothing: the flags stay and the waiting command is dropped.
    if (kind != SaveKind::kExport) set_pending(-1);
    return 0;
  }
  FileBrowser* b = file_browser();
  std::u16string path;
  if (int code = b ? checked_chosen_path(*b, path) : kPlainBadName) {
    show_error(code);
    return 1;
  }
  const std::u16string ext = kind == SaveKind::kExport ? u".txt" : u".conf";
  // The extension is compared case-insensitively and appended when missing: "setup" becomes
  // "setup.conf", or "setup.txt" for an export.
  if (!ends_with_nocase(path, ext)) path += ext;
  if (!path_within_limits(path)) {
    show_error(kPlainBadName);
    return 1;
  }
  // The page's values reach the library before a configuration is written; an export skips this.
  if (kind != SaveKind::kExport) store_settings_to_device();
  // Only Save takes the new path as the document's name; Save As and Export leave the name as it
  // was.
  const bool take_name = kind == SaveKind::kSave;
  if (!file_readable(path)) {
    if (save_document_as(path) != 0) return 1;
    if (take_name) set_document_name(path);
    return 0;
  }
  // The path and flag are captured by value because the answer arrives after this method has
  // returned 1.
  view_.message_box(kOverwriteText, u"Warning", kBoxYesNo, [this, path, take_name](int answer) {
    if (answer != kAnswerYes) return;  // No: the browser stays open
    if (save_document_as(path) != 0) return;
    if (take_name) set_document_name(path);
    view_.hide_file_browser();
  });
  return 1;
}

int DocumentCommands::on_open_config_chosen(bool cancelled) {
  if (cancelled) return 0;
  FileBrowser* b = file_browser();
  const std::u16string path = b ? b->chosen_file_path() : std::u16string();
  if (path.empty()) {
    show_error(kPlainBadFile);
    return 1;
  }
  if (!path_within_limits(path)) {
    show_error(kPlainBadName);
    return 1;
  }
  // The open is retried once with the other library. If that also fails, the first library is
  // bound again before the error box appears.
  const int32_t r = with_library_retry(
      [&](const ScanBindingTable& t) { return t.OpenConfFile ? t.OpenConfFile(path.c_str()) : kPlainNoFile; });
  if (r != 0) {
    show_error(r);
    return 1;
  }
  set_document_name(path);
  char16_t info[512] = {};
  // The info read here comes from the library after the open; a missing entry leaves the buffer
  // empty.
  if (scan_binding().get_CurrentConfInfo) scan_binding().get_CurrentConfInfo(info);
  parse_machine_info(info);
  show_loaded_configuration(info);
  view_.refresh_after_load();
  load_settings_from_device(-1);
  clear_modified_flags();
  view_.update_nulvo_button();
  // An opened file is marked as not from the scanner, and any copy left by an interrupted save is
  // reported last.
  set_came_from_scanner(0);
  tell_old_copy(path);
  return 0;
}

// The download and upgrade pages' file checks: 0 and the path, or the code.
int DocumentCommands::checked_open_path(const std::vector<std::u16string>& extensions, std::u16string& path) {
  FileBrowser* b = file_browser();
  path = b ? b->chosen_file_path() : std::u16string();
  // The checks run in order, each returning its own code: empty or too long is a bad name, an
  // unlisted extension (compared case-insensitively) is a bad file, and an unreadable file is no
  // file.
  if (path.empty() || !path_within_limits(path)) return kPlainBadName;
  bool known = false;
  for (const std::u16string& e : extensions) known |= ends_with_nocase(path, e);
  if (!known) return kPlainBadFile;
  if (!file_readable(path)) return kPlainNoFile;
  return 0;
}

int DocumentCommands::on_operation_file_chosen(bool cancelled, int mode,
                                               const std::vector<std::u16string>& extensions) {
  if (cancelled) return 0;
  std::u16string path;
  if (int code = checked_open_path(extensions, path)) {
    show_error(code);
    return 1;
  }
  // The document name is cleared before the operation page is shown with the chosen path.
  set_document_name(u"");
  view_.show_operation_page(mode, path);
  return 0;
}

void DocumentCommands::on_configuration_mode_chosen(int choice) {
  // Choice 0 goes straight to the upload page and marks the page as from the scanner. Any other
  // choice stays on the page and marks it as not from the scanner.
  if (choice == 0) {
    request_document_command(kCommandUploadPage);
    set_came_from_scanner(1);
  } else {
    view_.update_nulvo_button();
    set_came_from_scanner(0);
  }
}

int DocumentCommands::on_revision_chosen(const RevisionChoice* choice) {
  // A missing choice or empty row text counts as no choice: 0, with nothing changed.
  if (!choice || choice->row_text.empty()) return 0;
  const std::u16string revision = revision_of_row(choice->row_text);
  char16_t dir[4096];
  kv::host::exe_directory(dir, sizeof dir / sizeof dir[0]);
  // The library's data folder is the program's directory with "bin" appended directly; the
  // directory itself is recorded as the program folder.
  const std::u16string folder = std::u16string(dir) + u"bin";
  note_program_folder(kv::text::to_utf8(dir));
  set_model_and_revision(choice->model.c_str(), revision.c_str());
  const std::u16string family = full_data_name();
  const int32_t r = with_library_retry([&](const ScanBindingTable& t) {
    return t.NewConfig ? t.NewConfig(family.c_str(), choice->model.c_str(), revision.c_str(), folder.c_str())
                       : kPlainNoFile;
  });
  if (r != 0) {
    show_error(r);
    return 1;
  }
  set_current_configuration(choice->model, revision);
  view_.refresh_after_load();
  load_settings_from_device(-1);
  clear_modified_flags();
  view_.show_configuration_page(choice->caption + u" " + revision);
  view_.set_save_items_enabled(true);
  // The mode dialog opens only when it is not already open, so a repeated choice never stacks two
  // dialogs.
  if (!view_.configuration_mode_dialog_open())
    view_.show_configuration_mode_dialog([this](int choice) { on_configuration_mode_chosen(choice); });
  return 0;
}

void DocumentCommands::on_save_question(int answer) {
  if (answer == kAnswerYes) {
    const std::u16string name = document_name();
    // Yes with a name that is not a .conf file opens the Save browser instead, and the pending
    // command waits for that save.
    if (!ends_with_nocase(name, u".conf")) {
      show_browser(kMaskConfiguration, false, [this](bool c) { return on_save_chosen(SaveKind::kSave, c); });
      return;
    }
    if (const int32_t r = save_configuration_file(name)) {
      show_save_error(r, name);
      set_pending(-1);  // the save failed: the command does not run later either
      return;
    }
    // After a successful save the pending command runs before the notice appears. A No answer
    // discards the changes' flags and runs it. Cancel drops it.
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

void DocumentCommands::show_keyboard_layout_browser(
    std::function<int(bool cancelled, const std::u16string& path)> chosen) {
  // The layout path is handed on only when the choice was not cancelled and a browser exists;
  // otherwise the callback gets an empty path.
  show_browser(kMaskKeyboardLayout, true, [this, chosen = std::move(chosen)](bool cancelled) {
    const FileBrowser* b = file_browser();
    return chosen(cancelled, !cancelled && b ? b->chosen_file_path() : std::u16string());
  });
}

FileBrowser* DocumentCommands::file_browser() { return state_.browser.get(); }

void DocumentCommands::drop_file_browser() { state_.browser.reset(); }

void DocumentCommands::request_document_command(int command) {
  set_pending(command);
  // Save, Save As and Export always run at once. Any other command asks about unsaved changes
  // first, and stays pending until the answer comes.
  const bool always = command == kCommandSave || command == kCommandSaveAs || command == kCommandExport;
  if (always || !is_configuration_modified()) {
    run_document_command(command);
    return;
  }
  view_.message_box(kSaveChangesText, u"Warning", kBoxYesNoCancel, [this](int answer) { on_save_question(answer); });
}

void DocumentCommands::run_document_command(int command) {
  DocumentView& v = view_;
  // Pending is cleared first, so a command started from run_pending does not run again, and a
  // browser opened here can set a new command.
  set_pending(-1);
  switch (command) {
    case kCommandNew:
      v.close_configuration_page(1);
      set_document_name(u"");
      v.show_revision_chooser([this](const RevisionChoice* choice) { return on_revision_chosen(choice); });
      break;
    case kCommandOpen:
      show_browser(kMaskConfiguration, true, [this](bool c) { return on_open_config_chosen(c); });
      break;
    case kCommandSave:
      if (!document_name().empty()) {
        if (const int32_t r = save_configuration_file(document_name())) {
          show_save_error(r, document_name());
          break;
        }
        notice_saved(document_name(), nullptr);
        clear_modified();
      } else {
        show_browser(kMaskConfiguration, false, [this](bool c) { return on_save_chosen(SaveKind::kSave, c); });
      }
      break;
    case kCommandSaveAs:
      show_browser(kMaskConfiguration, false, [this](bool c) { return on_save_chosen(SaveKind::kSaveAs, c); });
      break;
    case kCommandExport:
      show_browser(kMaskInformation, false, [this](bool c) { return on_save_chosen(SaveKind::kExport, c); });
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
      show_browser(kMaskPackage, true, [this](bool c) {
        return on_operation_file_chosen(c, kPageUpgrade, {u".scp", u".bin", u".pkg"});
      });
      break;
    case kCommandDownloadPage:
      show_browser(kMaskConfiguration, true,
                   [this](bool c) { return on_operation_file_chosen(c, kPageDownload, {u".conf"}); });
      break;
    case kCommandClose:
      v.close_configuration_page(1);
      set_document_name(u"");
      break;
    default:
      break;
  }
}

int DocumentCommands::save_document_as(const std::u16string& path) {
  const bool conf = ends_with_nocase(path, u".conf");
  int r = 0;
  if (conf) {
    const ScanBindingTable& b = scan_binding();
    // A .conf file is written by the library; any other extension goes through the configuration
    // list writer.
    r = b.SaveConfigFileAs ? b.SaveConfigFileAs(path.c_str()) : kPlainNoFile;
  } else {
    r = write_configuration_list(services_, path.c_str());
  }
  if (r != 0) {
    // Only positive codes get a box. A negative result has already been reported by the list
    // writer.
    if (r > 0) show_save_error(r, path);  // -1: the list had no tab list and said so
    return 1;
  }
  // When the notice closes and a command is pending, the page and browser are torn down before
  // that command runs; with nothing pending, closing the notice does nothing.
  notice_saved(path, [this](int) {
    if (pending() < 0) return;
    view_.close_configuration_page(0);
    view_.destroy_file_browser();
    drop_file_browser();
    run_pending();
  });
  // Only a .conf save clears the modified flags; an exported list leaves the changes marked as
  // unsaved.
  if (conf) clear_modified();
  return 0;
}

void DocumentCommands::show_loaded_configuration(const std::u16string& info) {
  DocumentView& v = view_;
  v.close_configuration_page(1);
  // The revision is cleared before the info is parsed, then both model and revision are set from
  // the parsed text.
  set_current_configuration(current_model_name(), u"");
  const LoadedConfiguration c = parse_loaded_configuration(info, full_data_name());
  set_current_configuration(c.model, c.revision);
  v.show_configuration_page(c.title);
  v.set_save_items_enabled(true);
}

void DocumentCommands::show_about_box() { view_.message_box(about_text(), u"  About", kBoxOk, nullptr); }

void DocumentCommands::show_help_box() { view_.message_box(help_text(), kHelpTitle, kBoxOk, nullptr); }



int checked_chosen_path(const FileBrowser& browser, std::u16string& path) {
  path.clear();
  // The path is cleared on every failure, so callers never see a half-checked path.
  if (!browser.is_valid_file_name()) return kPlainBadName;
  path = browser.chosen_file_path();
  if (path.empty() || !path_within_limits(path)) {
    path.clear();
    return kPlainBadName;
  }
  return 0;
}

std::u16string module_name_for(const std::u16string& word) {
  const kv::scan::ModuleRow* modules = scan_tables().modules;
  if (!modules || word.empty()) return word;
  // The scan stops at the first row with an empty name or after kModuleRows rows. A word with no
  // match comes back unchanged.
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
  // The family and one separator are skipped. Info no longer than the family gives an empty rest,
  // and so an empty model and revision.
  const std::u16string rest = info.size() > family.size() ? info.substr(family.size() + 1) : std::u16string();
  std::vector<std::u16string> words;
  for (size_t at = 0; at <= rest.size();) {
    size_t blank = rest.find(u' ', at);
    if (blank == std::u16string::npos) blank = rest.size();
    words.push_back(rest.substr(at, blank - at));
    at = blank + 1;
  }
  const bool zevo = family == u"ZEVO";
  // Example with family "ZEVO" and info "ZEVO KESTRAVON A334 1.02": rest is "KESTRAVON A334 1.02",
  // first is 1, the word is "A334" and the revision is "1.02".
  const size_t first = (zevo && rest.find(u"KESTRAVON") != std::u16string::npos) ? 1 : 0;
  const std::u16string word = first < words.size() ? words[first] : std::u16string();
  out.revision = first + 1 < words.size() ? words[first + 1] : std::u16string();
  // The map's module rows are named "KESTRAVON A334"; the text names "A334".
  out.model = module_name_for(word);
  if (zevo) {
    const size_t blank = rest.find(u' ');
    // For ZEVO the title keeps the text from the first blank onward, so the example's title is "
    // A334 1.02", with its leading blank. Other families use the whole rest.
    out.title = blank == std::u16string::npos ? std::u16string() : rest.substr(blank);
  } else {
    out.title = rest;
  }
  return out;
}

std::u16string about_text() {
  const kv::scan::FullListRow* families = scan_tables().families;
  // Without a family table the text begins with the line break and holds only the product name.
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
  // The twelve pieces are joined in order with no separator added; each section's line breaks are
  // in its own text.
  for (const char16_t* t : kTexts) text += t;
  return text;
}

}  // namespace plenzo
