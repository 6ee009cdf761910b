// plenzo's main window: start-up wiring (libraries, flags, title, the
// viewer's option commands), the window's content (background, main page,
// operation page, tool bar, menus, dialog layer), the operation page's modes
// and error texts, the document commands the window offers so far, and port
// detection (the port combo and AutoDetect). Window thread only, except
// where a function says otherwise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "libplenzo/core/stage/stage.h"
#include "plenzo/device/error_texts.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/documents/documents.h"

namespace plenzo {

using kv::ui::Instance;

// ---------------------------------------------------------------------------
// Start-up

inline constexpr char16_t kInvalidScanText[] = u"Invalid scan.dll \r\nPlease reinstall software!";
// Another plenzo has the window's title and this one cannot have a message
// socket of its own: it does not start.
inline constexpr char16_t kNoOwnSocketText[] =
    u"Another Kestravon Dravelkit is running, and this one cannot have a message socket of its own: it ends.";
inline constexpr char16_t kConfigOpenText[] = u"Can not open config file \r\nPlease reinstall software!";
inline constexpr char16_t kConfigMatchText[] = u"Config file not match\r\nPlease reinstall software!";

// The start-up itself is the Program's (plenzo/app/program.h).
// The main window's title from the configuration map (null: keep the default).
const char16_t* main_window_title();
// The start-up status build_main_window looks at: InitDLLConfig's answer
// at the first load of scan, and whether character.def could be loaded.
int startup_config_status();
// load_def_file's answer for character.def (1: it could not be opened).
int character_def_answer();

// ---------------------------------------------------------------------------
// The window's content

// Status line kinds of the operation page's text (1 headings, 0 details).
struct StatusLine {
  std::u16string text;
  int32_t style;
};

// The operation page and its state, as the window shows it.
struct OperationPage {
  Instance* main_page = nullptr;
  Instance* progress = nullptr;      // 4
  Instance* buttons[8] = {};         // 100 .. 107
  Instance* port_combo = nullptr;    // 108
  Instance* version_label = nullptr; // 109
  Instance* cover = nullptr;         // 0x6000
  Instance* status_text = nullptr;   // 6
  Instance* blink = nullptr;         // 7
  int32_t mode = 0;                  // the shown mode, 0 when closed
  int32_t status_kind = 0;           // the last status-picture position kind
  int32_t status_class = 0;          // the status picture's class, 0 for none
  int32_t bar_value = 0, bar_max = 5;
  bool cover_shown = false;
  std::vector<StatusLine> lines;     // the status text
  std::u16string operation_file;
};
OperationPage& operation_page();

// The main window's content (the build_main_window entry): the skins, then
// the rest.
void build_main_window();
// character.def and the fourteen control skins with the control classes.
void load_window_skins();
// Background, main page, operation page, tool bar, menus, dialog layer, the
// start state, and the box when the map or the pictures are unusable.
void build_window_content();
// The app_exit entry: the message socket closed, the window's content
// removed (its controls' destroy handlers run) before the stage ends.
void application_exit();
void build_operations_page(Instance* main_page);
void build_tool_buttons(Instance* main_page);
void build_main_menus(int32_t first_id);
Instance* main_menu(int index);  // 0 the file menu, 1 the diagnostic menu

// Page modes 6 upload, 7 upgrade, 8 download, 9 diagnostic, 11 tools.
void show_operation_page(int32_t mode, const char16_t* path);
void close_configuration_page(int32_t flag);
// The operation page out of sight, its status text kept: the status
// picture goes; the progress bar, the status text, the operation buttons
// and the port combo are hidden (Abort back to the configuration page).
void hide_operation_page();
void set_operation_status(int32_t status_class, int32_t kind);
void set_progress(int32_t value, int32_t max);
void show_cover(bool shown);
void set_operation_button_enabled(int32_t flag);
int32_t is_page_shown(int32_t index);
// A click on one of the page's buttons: the operation of that button.
void dispatch_operations_page_click(Instance* pressed);
// The operations themselves are the device flow's (plenzo/device).

// The error texts; `out` gets the code's message appended (nothing for an
// unknown code), then the NAK code when tracing and the library has one.
void show_error_message(int32_t code);

// ---------------------------------------------------------------------------
// Document commands (those of the window so far: 5, 6, 9, 10, 11)

// The commands themselves are the documents' (plenzo/documents).
// The tool-bar sprite of a picture class and its shift.
Instance* tool_sprite(int32_t id);
// The width in pixels of a picture class of character.def (0 when unknown).
int32_t picture_class_width(int32_t class_id);

// ---------------------------------------------------------------------------
// Port detection

void fill_port_combo();
// The combo's listeners (open: refill; pick: leave host link).
void connect_port_combo(Instance* combo);
// Up to `length` characters of the shown port text.
std::u16string get_port_text(int length = 8);
void store_detected_port(const char16_t* port);
Instance* show_auto_detect_dialog();
Instance* auto_detect_dialog();  // the open one, or null
// The AutoDetect dialog's state as tests read it.
struct AutoDetectView {
  int32_t user_value;
  int32_t bar_value, bar_max;
  std::u16string label;      // 1002
  std::u16string animation;  // 1003
  bool animation_shown;
  std::u16string button;     // "Abort" or "Close"
  bool button_enabled;
};
AutoDetectView auto_detect_view();

// ---------------------------------------------------------------------------
// The viewer's option commands and the end signal

// Binds the socket of the window title, or one of this process's own
// ("<title>.<pid>") when another plenzo has the title, and names it to the
// programs this plenzo starts (its viewer posts there). Starts the thread
// that turns each datagram into a type-17 record and SIGTERM into a type-0
// record, also when no socket can be bound (standard error says why; the
// window still works). Without a descriptor to stop it by, no thread starts
// and no socket stays bound (standard error says why) and SIGTERM keeps its
// default. False only when another plenzo has the title and this one cannot
// have a socket of its own: its viewer would post to the other.
bool start_message_socket(const std::u16string& title);
void stop_message_socket();
// The type-17 entry: sets the option and rebuilds the sheet.
void on_sheet_command(int32_t id, int32_t value);

}  // namespace plenzo
