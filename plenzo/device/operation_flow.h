// The device operations of plenzo's operation page: upload, upgrade,
// download, Get Information and the two tests, and the watch over a
// started tool program. plenzo never waits for a scanner: an operation
// takes the communication lock, covers the window, asks the bound library
// to start the work in its own thread and polls it with one-shot timers
// until it ends.
//
// Nothing here draws: the cover, the progress bar, the status text and
// pictures, the conflict dialog and the timers go through an OperationView
// that the window hands to its OperationFlow.
//
// Single-threaded (plenzo's thread); every step is a timer callback.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace plenzo {

class DocumentCommands;

enum OnlineOperation : int {
  kOperationUpload = 0,
  kOperationUpgrade = 1,
  kOperationDownload = 2,
  kOperationInformation = 3,
  kOperationLightTest = 4,
  kOperationBuzzerTest = 5,
};

// The operation page's buttons.
enum OperationButton : int {
  kButtonDownload = 100,
  kButtonUpload = 101,
  kButtonUpgrade = 102,
  kButtonInformation = 103,
  kButtonBuzzerTest = 104,
  kButtonLightTest = 105,
  kButtonAbort = 106,
  kButtonAutoDetect = 107,
};

// Status pictures.
constexpr int kStatusError = 0x5744, kStatusUpgrading = 0x5745, kStatusUpload = 0x5746, kStatusBusy = 0x5747,
              kStatusFinished = 0x5748, kStatusDownload = 0x574A, kStatusConnecting = 0x5749;
// Text styles of the status text.
constexpr int kTextDetail = 0, kTextHeading = 1;

// The value the library's upgrade progress takes after a successful upgrade.
constexpr int kUpgradeDone = 0x3200000;
// The wait between the upgrade's end and "Finish.".
constexpr uint32_t kUpgradeFinishWaitMs = 3000;

class OperationView {
 public:
  virtual ~OperationView() = default;
  // The cover over the whole window: shown, pushed as the modal object and
  // given the focus; hidden and popped.
  virtual void show_cover() = 0;
  virtual void hide_cover() = 0;
  virtual bool progress_visible() = 0;
  virtual void set_progress(int position, int maximum) = 0;
  // Status picture of a class at a position kind (-1: the last kind).
  virtual void set_status_picture(int picture_class, int kind) = 0;
  // One line added to the status text in a style (1 heading, 0 detail).
  virtual void add_status_text(const std::u16string& text, int style) = 0;
  virtual void set_autodetect_enabled(bool enabled) = 0;
  // The port combo's text ("COM7").
  virtual std::u16string port_text() = 0;
  // The conflict-choice dialog; its close calls on_conflict_choice_made.
  virtual void show_conflict_choice_dialog() = 0;
  // The blinking upgrade picture at (85, 410) or hidden at (85, -40).
  virtual void place_upgrade_picture(bool visible) = 0;
  // A one-shot timer of the UI's timer wheel.
  virtual void start_timer(uint32_t ms, std::function<void()> fn) = 0;
  virtual void show_auto_detect_dialog() = 0;
  // "Abort": true when a configuration page exists to go back to; the UI
  // then shows it again (background, page, remembered library) and hides
  // the operation widgets.
  virtual bool return_to_configuration_page() = 0;
  virtual void close_configuration_page(int flag) = 0;
  // An error box (show_error_message of the code).
  virtual void show_error_message(int code) = 0;
  // After the upload: the setting pages refreshed from the library's rows
  // (refresh_after_load) and the Nulvo button updated.
  virtual void refresh_after_load() = 0;
  virtual void update_nulvo_button() = 0;
};

// What the flow keeps between steps, for the page and for tests: one per
// window, which holds it beside the flow.
struct OperationState {
  std::u16string file;
  int kilobytes = 0;
  int upload_step = 2;
  int download_step = 2;
  bool conflict_dialog_shown = false;
  bool blink = false;
  bool cover_shown = false;
};

// The flow of one window: made with the window's view, the state it keeps
// and the window's document commands (an upload shows the configuration it
// read), and gone with the window. Its one-shot timers run through the view,
// which drops them with the window.
class OperationFlow {
 public:
  OperationFlow(OperationView& view, OperationState& state, DocumentCommands& documents);
  OperationFlow(const OperationFlow&) = delete;
  OperationFlow& operator=(const OperationFlow&) = delete;

  const OperationState& state() const { return state_; }

  // The operation file of the upgrade and download pages (the .conf file or
  // the package); the page describes it in the status text (modes 7 and 8).
  void set_operation_file(int mode, const std::u16string& path);
  const std::u16string& operation_file() const { return state_.file; }

  void on_operations_page_button(int button);
  // 1 when the operation may go on, 0 when the lock was refused.
  int start_connecting();
  void on_operation_timer(int operation);
  void poll_connection(int operation);
  void run_device_operation(int operation);
  void poll_upload_progress(int maximum);
  void poll_download_progress(int maximum);
  void poll_upgrade_progress(int maximum);
  void report_operation_error(int code);
  void report_operation_finished(int leave);
  void show_operation_text(int picture_class, const std::u16string& text, int style);
  // The conflict dialog closed with the radio index and the check box. A
  // choice to remember while the user's data folder is not the user's alone
  // (or there is none) adds "Choice not remembered: " and why to the log.
  void on_conflict_choice_made(int choice, bool for_all);

  // The tools page: 0 the editor, 1 the downloader (argument "1"), 2 the packager.
  void start_tool(int tool);
  void on_child_poll_timer();

  // The cover over the window has one owner, this flow: whatever shows or
  // hides it (operations, started programs, the viewer, closing the
  // configuration page) does so here; the view only draws it.
  void cover_window();
  void uncover_window();

 private:
  void after(uint32_t ms, std::function<void()> fn);
  void end_in_host_link(const std::u16string& text);
  void finish_upload(int maximum);
  void finish_upgrade();

  OperationView& view_;
  OperationState& state_;
  DocumentCommands& documents_;
};

}  // namespace plenzo
