// The document commands of plenzo's main window: new, open, save, save as,
// export, exit, the operation pages, close; the save question before a
// command replaces a modified configuration; the checks of the files a user
// picks; the configuration page for a configuration read, opened or made
// new; About and Help.
//
// Nothing here draws. What needs a window (message boxes, the file
// browser's dialog, the pages, the revision chooser, the configuration mode
// dialog) goes through the DocumentView the window hands to its
// DocumentCommands; a box or a dialog answers later through the callback it
// was given.
//
// Single-threaded (plenzo's thread).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plenzo/documents/file_browser.h"
#include "plenzo/page/document_state.h"
#include "plenzo/sheetflow/configuration_services.h"

namespace plenzo {

enum DocumentCommand : int {
  kCommandNew = 0,
  kCommandOpen = 1,
  kCommandSave = 2,
  kCommandSaveAs = 3,
  kCommandExport = 4,
  kCommandExit = 5,
  kCommandUploadPage = 6,
  kCommandUpgradePage = 7,
  kCommandDownloadPage = 8,
  kCommandDiagnosticPage = 9,
  kCommandClose = 10,
  kCommandToolsPage = 11,
};

// Operation-page modes that the commands open.
constexpr int kPageUpload = 6, kPageUpgrade = 7, kPageDownload = 8, kPageDiagnostic = 9, kPageTools = 11;

// Message-box button styles and answers.
constexpr int kBoxOk = 0, kBoxError = 1, kBoxYesNoCancel = 4, kBoxYesNo = 5;
constexpr int kAnswerYes = 0, kAnswerNo = 1, kAnswerCancel = 2, kAnswerOk = 0;

inline constexpr char16_t kSaveChangesText[] = u"Would you like to save your changes ?  \n ";
inline constexpr char16_t kOverwriteText[] = u"Would you like to overwrite existing file ?  \n ";

// The document state the pages read. The model name and revision of the
// loaded configuration are kept by set_current_configuration
// (plenzo/values/configuration.h); this holds the rest.
// The document name and the came-from-scanner flag are the page's
// (page/document_state.h); this is what only the commands keep, one per
// window: the window holds it beside its DocumentCommands.
struct DocumentState {
  int pending = -1;  // the command waiting behind a question or a dialog
  std::unique_ptr<FileBrowser> browser;  // the file browser's model, made on first use
};

// What the revision chooser hands back.
struct RevisionChoice {
  std::u16string row_text;  // the selected row ("Revision 1.00.05"); empty: no row selected
  std::u16string model;     // the model the selected tree node stands for ("KESTRAVON A334")
  std::u16string caption;   // that node's caption
};

class DocumentView {
 public:
  virtual ~DocumentView() = default;
  // A message box; `closed` (may be empty) gets the answer when it closes.
  virtual void message_box(const std::u16string& text, const std::u16string& title, int style,
                           std::function<void(int answer)> closed) = 0;
  // The error box of a code: nothing for 0, else "Error" (style 1) with the
  // code's text and "\n" (error_box_text of plenzo/device/error_texts.h).
  virtual void show_error_message(int code) = 0;
  // The same box for a save the scanner library refused with the file as it
  // was, with `note` (what the file's replace routine says about it: where a
  // copy of its old content is kept, another save under way) under the
  // code's text.
  virtual void show_save_error(int code, const std::u16string& note) = 0;
  // Shows the file browser over its model in open or save mode. `result`
  // gets the cancelled flag and answers 1 to keep the dialog open.
  virtual void show_file_browser(FileBrowser& browser, std::function<int(bool cancelled)> result) = 0;
  virtual void hide_file_browser() = 0;
  // The dialog goes; the model goes with it (document code drops it).
  virtual void destroy_file_browser() = 0;
  virtual void close_configuration_page(int flag) = 0;
  virtual void show_operation_page(int mode, const std::u16string& path) = 0;
  // Places the configuration page's background and builds the page with
  // the title (or refreshes it when it exists).
  virtual void show_configuration_page(const std::u16string& title) = 0;
  virtual void set_save_items_enabled(bool enabled) = 0;
  virtual void refresh_after_load() = 0;
  virtual void update_nulvo_button() = 0;
  // The revision chooser; `chosen` gets null for a cancel and answers 1 to
  // keep the chooser open.
  virtual void show_revision_chooser(std::function<int(const RevisionChoice*)> chosen) = 0;
  // The configuration mode dialog (unless it is open); `closed` gets the choice.
  virtual bool configuration_mode_dialog_open() = 0;
  virtual void show_configuration_mode_dialog(std::function<void(int choice)> closed) = 0;
  virtual void exit_application() = 0;
};

// The model, revision and page title show_loaded_configuration takes from
// an information text, with the family name of the map.
struct LoadedConfiguration {
  std::u16string model;
  std::u16string revision;
  std::u16string title;
};
LoadedConfiguration parse_loaded_configuration(const std::u16string& info, const std::u16string& family);
// The module row of the map that a model word names: the first row equal to
// the word or whose text after its first blank equals it; the word itself
// when none does.
std::u16string module_name_for(const std::u16string& word);

// The full path of the browser's choice, checked: 0 and the path, or
// kPlainBadName for an invalid or empty name, no folder, or a path over the
// system's limits.
int checked_chosen_path(const FileBrowser& browser, std::u16string& path);

// About and Help.
std::u16string about_text();
extern const char16_t kHelpTitle[];
std::u16string help_text();

// The document commands of one window: made with the window's view, the
// state it keeps and the configuration services (the list file's), gone
// with the window. A box or a dialog answers through a
// callback that the view drops with the window.
class DocumentCommands {
 public:
  DocumentCommands(DocumentView& view, DocumentState& state, const ConfigurationServices& services);
  DocumentCommands(const DocumentCommands&) = delete;
  DocumentCommands& operator=(const DocumentCommands&) = delete;

  DocumentView& view() { return view_; }
  const DocumentState& state() const { return state_; }

  // The entry of every menu item, tool-bar button and page button that
  // changes the document.
  void request_document_command(int command);
  // Performs a command without asking; the pending command is -1 afterwards.
  void run_document_command(int command);
  // Saves the configuration (".conf", any case) or the configuration list
  // (any other path): 0 saved, 1 failed (its code shown).
  int save_document_as(const std::u16string& path);
  // After an upload or an open: the page for the information text
  // ("ZEVO KESTRAVON A334 1.00.05"), the model and revision stored.
  void show_loaded_configuration(const std::u16string& info);
  // The keyboard layout's "User Define": the file browser in open mode over
  // the layout files. `chosen` gets the cancelled flag and the chosen path
  // (empty when cancelled) and answers 1 to keep the browser open.
  void show_keyboard_layout_browser(std::function<int(bool cancelled, const std::u16string& path)> chosen);
  // The file browser's model, made on first use; null until then.
  FileBrowser* file_browser();
  // Drops the browser's model (the next use makes it again).
  void drop_file_browser();
  // About and Help.
  void show_about_box();
  void show_help_box();

 private:
  enum class SaveKind { kSave, kSaveAs, kExport };
  void show_error(int code);
  // A failed save of `path`: the code's box, and for a save refused with the
  // file as it was, what the replace routine says about the file.
  void show_save_error(int code, const std::u16string& path);
  // Where the old content of `path` is kept when a save of it was
  // interrupted, as told on opening it.
  void tell_old_copy(const std::u16string& path);
  int pending() const;
  void set_pending(int command);
  void run_pending();
  void notice_saved(const std::u16string& path, std::function<void(int)> closed);
  void show_browser(int mask, bool open_mode, std::function<int(bool)> result);
  int on_save_chosen(SaveKind kind, bool cancelled);
  int on_open_config_chosen(bool cancelled);
  // The download and upgrade pages' file checks: 0 and the path, or the code.
  int checked_open_path(const std::vector<std::u16string>& extensions, std::u16string& path);
  int on_operation_file_chosen(bool cancelled, int mode, const std::vector<std::u16string>& extensions);
  void on_configuration_mode_chosen(int choice);
  int on_revision_chosen(const RevisionChoice* choice);
  void on_save_question(int answer);

  DocumentView& view_;
  DocumentState& state_;
  const ConfigurationServices& services_;
};

}  // namespace plenzo
