// plenzo's shell: start-up, the main loop over the current host, the event
// dispatch to the UI library and the two ways out, over the state of one
// Shell. The host and its services
// are in libplenzo/host/host.h, the entry-point tables in
// plenzo/shell/entry_points.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "libplenzo/host/host.h"
#include "plenzo/shell/entry_points.h"

namespace plenzo {

// The key table: 256 virtual-key codes to internal key codes (kKeyOther for
// keys the UI does not know). build_key_table fills it; key_code builds it
// first when needed.
void build_key_table();
int32_t key_code(int vk);

// The pixels of the window's top corners to cut: those of the 24-bit BMP at
// `native_mask_path` with the colour `key` (0x00BBGGRR) in rows 0 to 3 and in
// the four leftmost and the four rightmost of `width` columns; nullopt when
// the file is not a readable 24-bit BMP.
std::optional<std::vector<kv::host::Point>> mask_cut_pixels(const std::string& native_mask_path, uint32_t key, int width);
// The same from the bytes of the file.
std::optional<std::vector<kv::host::Point>> mask_cut_pixels(const std::vector<uint8_t>& bmp, uint32_t key, int width);
// Cuts them out of the host's window; the number cut, -1 when the mask cannot be read.
int shape_window_corners(kv::host::Host& host, const char16_t* mask_path, uint32_t key);

// Creates the window, hidden, with its client area of 822 x 610 at
// ((right - 822) / 2, (bottom - 610) / 2) of the host's available area.
bool create_main_window(kv::host::Host& host);

// The shell's state, one for the life of the process: the two entry-point
// tables, the record the main loop owns while a record is taken, the
// window-drag origin and the mouse button's state. plenzo's main makes it
// and holds it; it is the current shell while it lives (the free functions
// below act on it), and the one made before it is current again after it.
class Shell {
 public:
  // The tables are copied.
  Shell(const kv::ui::UiEntryPoints& ui, const AppEntryPoints& app);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const kv::ui::UiEntryPoints& ui() const { return ui_; }
  const AppEntryPoints& app() const { return app_; }

  // Reads the command-line flags "TRACE!!", "MULTI!!" and "2D!!" (one or two
  // arguments); "MULTI!!" sets the current ProgramSystem's flag.
  void apply_command_line(int argc, const char* const* argv);
  // Takes one record from the host into `record` after storing the Control
  // key's state as key state 62, and applies what the window procedure does
  // with it (key table, title bar, drag, cursor). False when the host has no
  // record to give (a headless host that ran out of work).
  bool pump_message(kv::host::EventRecord& record);
  // Hands one record to its receiver in the UI library or the application.
  void dispatch_event(const kv::host::EventRecord& record);
  // One frame: render, then free what was deleted during the event.
  void render_frame();
  // Runs until a type-0 record (or until the host has nothing more); answers 0.
  // Exactly one frame is rendered after each record other than 18.
  int main_loop();
  // Key states cleared, render_init (-1 when it fails), stage_init, the
  // application's main window; 0.
  int global_init();
  // render_exit, the application's exit hook, stage_exit.
  void global_exit();
  // The Exit command: leaves host link through the application's hook, tears
  // the UI down, deletes temp_fnts.fpk beside the program and ends the process
  // with status 0.
  [[noreturn]] void exit_application();
  // The whole program over the current host: libraries, flags, key table,
  // window, corners, back buffer, global_init, title, show, main loop,
  // teardown. -1 when the window cannot be made or global_init fails.
  int shell_main(int argc, const char* const* argv);

 private:
  // What the window procedure does with one message from the host.
  void window_proc(kv::host::Host& h, const kv::host::EventRecord& raw);

  kv::ui::UiEntryPoints ui_;
  AppEntryPoints app_;
  // The record main_loop owns while a record is being taken (pump_message
  // registers it); 15 and 16 change nothing without one.
  kv::host::EventRecord* current_ = nullptr;
  // Where a title-bar press grabbed the window; (0, 0) when no drag is on.
  kv::host::Point drag_origin_;
  // Set by left and right presses, cleared by their releases.
  int32_t button_held_ = 0;
  Shell* previous_;
};

// The shell that lives now (null when none).
Shell* current_shell();

// The current shell's record dispatch, frame, main loop and Exit command, for
// callers that cannot hold the shell: a control's listener, a host's loop
// callback, the benchmarks. Without a shell the first three do nothing (the
// loop answers 0) and the Exit command only ends the process.
void dispatch_event(const kv::host::EventRecord& record);
void render_frame();
int main_loop();
[[noreturn]] void exit_application();

}  // namespace plenzo
