/*
 * Runs the operation page's device work as chains of one-shot timers, so the window never blocks
 * on the scanner. A button first takes the communication lock and covers the window
 * (start_connecting). on_operation_timer then finds or reuses a connection, and
 * run_device_operation asks the bound library to start the work. The poll_* methods re-arm
 * themselves until the library reports an error or completion. Every path ends in
 * report_operation_error, report_operation_finished, end_in_host_link or the information branch,
 * and each of these uncovers the window and releases the lock. Progress counters and flags live in
 * the window's OperationState between timer callbacks.
 */
#include "plenzo/device/operation_flow.h"

#include <algorithm>
#include <optional>
#include <string>

#include "libplenzo/host/host.h"
#include "platform/text.h"
#include "platform/user_folders.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/device/error_texts.h"
#include "plenzo/documents/documents.h"
#include "plenzo/documents/file_browser.h"
#include "plenzo/identity/identity.h"
#include "plenzo/shell/services.h"
#include "plenzo/values/setting_values.h"

namespace plenzo {

using enum kv::scan::PlainErrorCode;

namespace {

// Size, in UTF-16 units, of every info buffer handed to the library; text_of never reads past it,
// even without a terminator.
constexpr int kInfoChars = 512;
// Poll intervals in milliseconds: the first step after a click, the connection search, upload and
// download progress, upgrade progress, and the watch over a started tool.
constexpr uint32_t kFirstStepMs = 10;
constexpr uint32_t kSearchPollMs = 100;
constexpr uint32_t kTransferPollMs = 50;
constexpr uint32_t kUpgradePollMs = 500;
constexpr uint32_t kChildFirstPollMs = 500;
constexpr uint32_t kChildPollMs = 100;

// Fetched on each call, so after select_scan_library or a library switch the next call already
// uses the new binding.
const ScanBindingTable& lib() { return scan_binding(); }

// Each wrapper tolerates a missing library entry by doing nothing or answering 0. The exception is
// machine_info, which answers kPlainNoScanner so a missing entry reads as "no scanner".
void leave_host_link() {
  if (lib().ExitHostLinkMode) lib().ExitHostLinkMode();
}

int engine_mode() { return lib().IfEngine ? lib().IfEngine() : 0; }

void reset_upload() {
  if (lib().ResetUploadProgress) lib().ResetUploadProgress();
}

void clear_error() {
  if (lib().ClearError) lib().ClearError();
}

int error_code() { return lib().GetError ? lib().GetError() : 0; }

int connected() { return lib().IsConneted ? lib().IsConneted() : 0; }

int machine_info(char16_t* info) { return lib().get_MachineInfo ? lib().get_MachineInfo(info) : kPlainNoScanner; }

// Stops at the first zero or at kInfoChars, whichever comes first.
std::u16string text_of(const char16_t* buf) {
  size_t n = 0;
  while (n < kInfoChars && buf[n]) ++n;
  return {buf, n};
}

// The step of the bar after a poll: one step per poll while the library's
// progress is at or ahead of it; once the library is done, the bar still
// goes step by step until it passes the maximum.
void advance_step(int& step, int progress, int maximum, bool done) {
  // Example with maximum 100: at step 2 with progress 40 the step becomes 3; at step 50 with
  // progress 40 it waits. Once done, step 99 becomes 100 and then 101, and only then do the poll
  // methods finish.
  if (done) {
    if (step <= maximum) ++step;
  } else if (progress >= step) {
    ++step;
  }
}

// Both bounds must be passed. With maximum 100, progress 101 is not done yet; it is done only
// above 9998.
bool transfer_done(int progress, int maximum) { return progress > maximum && progress > 9998; }

// Reads the digits after the first three characters and stops at the first non-digit: "COM7" gives
// 7, "COM12" gives 12, and text with no digits there gives 0.
int port_number(const std::u16string& port) {
  int n = 0;
  for (size_t i = 3; i < port.size() && port[i] >= u'0' && port[i] <= u'9'; ++i) n = n * 10 + (port[i] - u'0');
  return n;
}

}  // namespace

OperationFlow::OperationFlow(OperationView& view, OperationState& state, DocumentCommands& documents)
    : view_(view), state_(state), documents_(documents) {}

// The view owns the timers, so callbacks that capture this never outlive the flow that the window
// drops with them.
void OperationFlow::after(uint32_t ms, std::function<void()> fn) { view_.start_timer(ms, std::move(fn)); }

// The end of an operation that leaves the scanner in host-link mode.
void OperationFlow::end_in_host_link(const std::u16string& text) {
  // Unlike report_operation_error, this end does not call leave_host_link: the scanner stays in
  // host-link mode while the lock is released.
  view_.set_autodetect_enabled(false);
  show_operation_text(kStatusConnecting, text, kTextHeading);
  uncover_window();
  ::plenzo::release_comm_lock();
}

// Fills the bar, then asks for the machine info again to build the configuration page. If that
// fails, report_operation_error leaves host link and releases the lock. Both ways end by resetting
// the library's upload progress and error and setting the step back to 2, so the next upload
// starts fresh.
void OperationFlow::finish_upload(int maximum) {
  view_.set_progress(maximum, maximum);
  char16_t info[kInfoChars] = {};
  if (const int r = machine_info(info); r != 0) {
    // The scanner could not say what it is: the page cannot be built.
    report_operation_error(r);
  } else {
    view_.refresh_after_load();
    documents_.show_loaded_configuration(text_of(info));
    parse_machine_info(info);
    view_.update_nulvo_button();
    set_came_from_scanner(1);
    // The page's values are read back from the library's rows, and the flag set just before marks
    // them as coming from the scanner.
    load_settings_from_device(-1);
    leave_host_link();
    uncover_window();
    ::plenzo::release_comm_lock();
  }
  reset_upload();
  clear_error();
  state_.upload_step = 2;
}

void OperationFlow::finish_upgrade() {
  // The picture is placed visibly once more, after the blinking of the poll.
  view_.place_upgrade_picture(true);
  if (lib().ResetUpgradeProgress) lib().ResetUpgradeProgress();
  // A non-zero argument makes report_operation_finished leave host link whatever the engine mode.
  report_operation_finished(1);
  clear_error();
}

void OperationFlow::cover_window() {
  // The flag makes showing and hiding idempotent, so a path that uncovers twice (for example, an
  // error after a finish) never hides the cover twice.
  if (state_.cover_shown) return;
  state_.cover_shown = true;
  view_.show_cover();
}

void OperationFlow::uncover_window() {
  if (!state_.cover_shown) return;
  state_.cover_shown = false;
  view_.hide_cover();
}

void OperationFlow::set_operation_file(int mode, const std::u16string& path) {
  state_.file = path;
  OperationView& v = view_;
  // Download mode asks the library to describe the .conf file. If the entry is missing or answers
  // non-zero, the page shows "Format Error!" next to the path.
  if (mode == kPageDownload) {
    v.add_status_text(u"Configuration File: \n", kTextHeading);
    char16_t info[kInfoChars] = {};
    std::u16string described = u"Format Error!";
    if (lib().get_ConfFileInfo && lib().get_ConfFileInfo(path.c_str(), info) == 0) described = text_of(info);
    v.add_status_text(path + u" (" + described + u")" + u"\n", kTextDetail);
  } else if (mode == kPageUpgrade) {
    // Upgrade mode labels only .scp files, in any letter case, as scripts; every other package is
    // shown as "Bin File".
    v.add_status_text(ends_with_nocase(path, u".scp") ? u"Script File: \n" : u"Bin File: \n", kTextHeading);
    v.add_status_text(path + u"\n", kTextDetail);
  }
}

void OperationFlow::on_operations_page_button(int button) {
  OperationView& v = view_;
  // The picture and bar are reset before the switch, so even Abort and Auto Detect clear the last
  // operation's bar.
  v.set_status_picture(kStatusBusy, -1);
  v.set_progress(0, 1);
  switch (button) {
    case kButtonUpload:
    case kButtonDownload: {
      const int op = button == kButtonUpload ? kOperationUpload : kOperationDownload;
      if (!start_connecting()) return;
      v.set_progress(1, 100);
      after(kFirstStepMs, [this, op] { on_operation_timer(op); });
      break;
    }
    case kButtonUpgrade: {
      // The package is opened only to measure it. The bar's range is its size in whole kilobytes
      // plus 12: a 307,200-byte file gives 300 and a range of 312.
      const intptr_t h = kv::host::open_file_handle(state_.file.c_str(), kv::host::kFileRead);
      if (h == kv::host::kInvalidHandle) {
        report_operation_error(kPlainNoFile);
        return;
      }
      state_.kilobytes = static_cast<int>(kv::host::get_file_size(h) / 1024);
      kv::host::close_file(h);
      if (!start_connecting()) return;
      v.set_progress(1, state_.kilobytes + 12);
      after(kFirstStepMs, [this] { on_operation_timer(kOperationUpgrade); });
      break;
    }
    case kButtonInformation:
    case kButtonLightTest:
    case kButtonBuzzerTest: {
      const int op = button == kButtonInformation ? kOperationInformation
                     : button == kButtonLightTest ? kOperationLightTest
                                                  : kOperationBuzzerTest;
      if (!start_connecting()) return;
      after(kFirstStepMs, [this, op] { on_operation_timer(op); });
      break;
    }
    case kButtonAutoDetect:
      // The lock is taken here before the dialog is shown; this method does not release it on that
      // path.
      if (::plenzo::acquire_comm_lock() == 1)
        v.show_auto_detect_dialog();
      else
        v.show_error_message(kErrorCommLock);
      break;
    case kButtonAbort:
      // Returning to the configuration page happens only when the operation file's name contains
      // "_temp_" and the view has a page to go back to. Host link is left on that path only when
      // the engine mode is 0.
      if (state_.file.find(u"_temp_") != std::u16string::npos && v.return_to_configuration_page()) {
        if (engine_mode() == 0) leave_host_link();
      } else {
        v.close_configuration_page(1);
      }
      break;
    default:
      break;
  }
}

int OperationFlow::start_connecting() {
  // A refused lock is reported through report_operation_error. That call releases the lock it
  // never got and leaves host link, but does not cover the window.
  if (::plenzo::acquire_comm_lock() == 0) {
    report_operation_error(kErrorCommLock);
    return 0;
  }
  cover_window();
  show_operation_text(kStatusConnecting, u"Connecting ...\n", kTextHeading);
  return 1;
}

void OperationFlow::on_operation_timer(int operation) {
  // An existing connection skips the port search entirely.
  if (connected()) {
    run_device_operation(operation);
    return;
  }
  // Only the first eight characters of the combo text are used as the port name; the same text's
  // number goes to SetUpgradeCom.
  const std::u16string port = view_.port_text().substr(0, 8);
  if (lib().SetUpgradeCom) lib().SetUpgradeCom(port_number(port));
  select_scan_library();
  // The second argument is 1 only for an upgrade. A missing SearchComPort counts as -1 and so as
  // "no scanner".
  const int r = lib().SearchComPort ? lib().SearchComPort(port.c_str(), operation == kOperationUpgrade ? 1 : 0) : -1;
  if (r == -1) {
    report_operation_error(kPlainNoScanner);
    return;
  }
  after(kSearchPollMs, [this, operation] { poll_connection(operation); });
}

void OperationFlow::poll_connection(int operation) {
  // The error is cleared before it is reported, so the next operation's polls do not see it again.
  if (const int e = error_code(); e != 0) {
    clear_error();
    report_operation_error(e);
  } else if (connected()) {
    run_device_operation(operation);
  } else {
    after(kSearchPollMs, [this, operation] { poll_connection(operation); });
  }
}

void OperationFlow::run_device_operation(int operation) {
  const ScanBindingTable& b = lib();
  char16_t info[kInfoChars] = {};
  switch (operation) {
    case kOperationUpload:
    case kOperationDownload: {
      const bool upload = operation == kOperationUpload;
      reset_upload();
      clear_error();
      view_.set_progress(2, 100);
      // Machine info must succeed before either transfer starts; its text is then shown as the
      // operation's first lines.
      if (const int r = machine_info(info)) {
        report_operation_error(r);
        return;
      }
      const int picture = upload ? kStatusUpload : kStatusDownload;
      show_operation_text(picture, u"Get Information: \n", kTextHeading);
      show_operation_text(picture, text_of(info) + u"\n", kTextDetail);
      int r = 0;
      // A missing transfer entry gives kPlainNoScanner for upload and kPlainNoFile for download,
      // reported like a library failure.
      if (upload)
        r = b.UploadConfig ? b.UploadConfig() : kPlainNoScanner;
      else
        r = b.DownloadConfFile ? b.DownloadConfFile(state_.file.c_str()) : kPlainNoFile;
      if (r != 0) {
        report_operation_error(r);
        return;
      }
      // Both transfers are polled against a fixed maximum of 100, the same range set on the bar
      // above.
      if (upload)
        after(kFirstStepMs, [this] { poll_upload_progress(100); });
      else
        after(kFirstStepMs, [this] { poll_download_progress(100); });
      break;
    }
    case kOperationUpgrade: {
      const int direct = b.IfDirectUpgMode ? b.IfDirectUpgMode() : 0;
      if (b.ResetUpgradeProgress) b.ResetUpgradeProgress();
      // In direct upgrade mode the machine info is skipped and the result counts as 0.
      // kPlainHostFirmware is accepted too, so an old firmware can still be upgraded.
      const int r = direct ? 0 : machine_info(info);
      if (r != 0 && r != kPlainHostFirmware) {
        report_operation_error(r);
        return;
      }
      if (is_2d_library_loaded()) {
        // Upgrav opens the port itself: the connection and the lock go now.
        b.DisConnectWithoutExitHostlink();
        ::plenzo::release_comm_lock();
        // The maximum grows by a tenth in integer arithmetic, so 300 KB becomes 330.
        // poll_upgrade_progress compares the library's progress against this larger value.
        state_.kilobytes += state_.kilobytes / 10;
      }
      const int maximum = state_.kilobytes;
      // A package under 1 KB counts 0: the bar still needs a range.
      view_.set_progress(2, std::max(1, maximum));
      // The upgrade result is captured in the condition: non-zero, or a missing entry
      // (kPlainNoFile), ends the operation before any polling starts.
      if (const int u = b.Upgrade ? b.Upgrade(state_.file.c_str()) : kPlainNoFile) {
        report_operation_error(u);
        return;
      }
      after(kFirstStepMs, [this, maximum] { poll_upgrade_progress(maximum); });
      break;
    }
    case kOperationInformation: {
      // Information accepts kPlainHostFirmware like the upgrade does. It ends without leaving host
      // link, so the scanner stays ready for the next operation.
      const int r = connected() == 0 ? kPlainNoScanner : machine_info(info);
      if (r != 0 && r != kPlainHostFirmware) {
        report_operation_error(r);
        return;
      }
      view_.set_autodetect_enabled(false);
      show_operation_text(kStatusConnecting, u"Get Information: \n", kTextHeading);
      show_operation_text(kStatusConnecting, text_of(info) + u"\n", kTextDetail);
      uncover_window();
      ::plenzo::release_comm_lock();
      break;
    }
    case kOperationLightTest:
    case kOperationBuzzerTest: {
      // The tests, unlike information, need machine info to answer exactly 0.
      int r = connected() == 0 ? kPlainNoScanner : machine_info(info);
      if (r != 0) {
        report_operation_error(r);
        return;
      }
      if (operation == kOperationLightTest) {
        r = b.SplashLight ? b.SplashLight(4, 5) : kPlainUnsupported;
        if (r == 0) end_in_host_link(u"Test is successful, if the light source blinks 5 times.\n");
      } else {
        // A missing buzzer entry counts as unsupported. Otherwise the pattern and count passed
        // depend on whether the 2D library is loaded.
        if (!b.SoundBuzzer)
          r = kPlainUnsupported;
        else if (is_2d_library_loaded())
          r = b.SoundBuzzer("050505041010050505041010050505041010", 1);
        else
          r = b.SoundBuzzer("05050504", 3);
        if (r == 0) end_in_host_link(u"Test is successful, if the buzzer beeps 3 times.\n");
      }
      // Each failure path reaches this single report, including a test entry that was missing.
      if (r != 0) report_operation_error(r);
      break;
    }
    default:
      break;
  }
}

void OperationFlow::poll_upload_progress(int maximum) {
  const ScanBindingTable& b = lib();
  const int progress = b.GetUploadProgress ? b.GetUploadProgress() : 0;
  // An error ends the upload and resets the step to 2. It also marks the page as not coming from
  // the scanner, because no configuration was read.
  if (const int e = error_code(); e != 0) {
    reset_upload();
    clear_error();
    report_operation_error(e);
    state_.upload_step = 2;
    set_came_from_scanner(0);
    return;
  }
  const bool done = transfer_done(progress, maximum);
  // Finishing needs both the library's done state and the bar's step past the maximum, so the bar
  // always visibly reaches its end first.
  if (done && state_.upload_step > maximum) {
    finish_upload(maximum);
    return;
  }
  advance_step(state_.upload_step, progress, maximum, done);
  view_.set_progress(state_.upload_step, maximum);
  after(kTransferPollMs, [this, maximum] { poll_upload_progress(maximum); });
}

void OperationFlow::poll_download_progress(int maximum) {
  const ScanBindingTable& b = lib();
  const int progress = b.GetUploadProgress ? b.GetUploadProgress() : 0;
  const int e = error_code();
  // A pending conflict is left uncleared and keeps the polling alive. The flag keeps the dialog to
  // one showing, and on_conflict_choice_made resets it.
  if (e == kPlainConflictWait) {
    // A default-value conflict waits for the user's choice: one dialog.
    if (!state_.conflict_dialog_shown) {
      state_.conflict_dialog_shown = true;
      view_.show_conflict_choice_dialog();
    }
    after(kTransferPollMs, [this, maximum] { poll_download_progress(maximum); });
    return;
  }
  if (e != 0) {
    reset_upload();
    clear_error();
    report_operation_error(e);
    state_.download_step = 2;
    return;
  }
  const bool done = transfer_done(progress, maximum);
  if (done && state_.download_step > maximum) {
    // The date and time are written only when the stored-setting flag is exactly 1 and the library
    // has the entry; the seconds are always sent as 0.
    if (store_settings_date_time() == 1 && b.KVNSetDateTime) {
      const SettingDateTime& t = setting_date_time();
      b.KVNSetDateTime(t.year, t.month, t.day, t.hour, t.minute, 0);
    }
    state_.download_step = 2;
    report_operation_finished(1);
    reset_upload();
    clear_error();
    return;
  }
  advance_step(state_.download_step, progress, maximum, done);
  view_.set_progress(state_.download_step, maximum);
  after(kTransferPollMs, [this, maximum] { poll_download_progress(maximum); });
}

void OperationFlow::poll_upgrade_progress(int maximum) {
  const ScanBindingTable& b = lib();
  // The upgrade has no step counter: the bar follows the library's progress directly, offset by 2.
  const int progress = b.GetUpgradeProgress ? b.GetUpgradeProgress() : 0;
  if (const int e = error_code(); e != 0) {
    reset_upload();
    clear_error();
    report_operation_error(e);
    return;
  }
  // Done requires progress above the maximum and at least kUpgradeDone.
  if (progress > maximum && progress >= kUpgradeDone) {
    // The scanner restarts: a one-shot wait, the window stays responsive.
    after(kUpgradeFinishWaitMs, [this] { finish_upgrade(); });
    return;
  }
  // With maximum 330, progress above 180 shows the busy picture and progress from 21 to 180 shows
  // the upgrading picture. Progress of 20 or less leaves the picture unchanged.
  if (progress > maximum - 150)
    view_.set_status_picture(kStatusBusy, 0);
  else if (progress > 20)
    view_.set_status_picture(kStatusUpgrading, 0);
  view_.set_progress(progress + 2, std::max(1, maximum));
  // The picture toggles on every poll, so it blinks at half the 500 ms poll rate.
  state_.blink = !state_.blink;
  view_.place_upgrade_picture(state_.blink);
  after(kUpgradePollMs, [this, maximum] { poll_upgrade_progress(maximum); });
}

void OperationFlow::report_operation_error(int code) {
  // 0 is ignored, so callers may pass a library result without testing it first.
  if (code == 0) return;
  OperationView& v = view_;
  // The picture changes only while the progress bar is visible; the text is always added.
  if (v.progress_visible()) v.set_status_picture(kStatusError, -1);
  v.add_status_text(u"Error : ", kTextHeading);
  std::u16string text;
  format_error_message(code, text);
  v.add_status_text(text + u"\n", kTextDetail);
  uncover_window();
  leave_host_link();
  ::plenzo::release_comm_lock();
}

// leave is 1 from both callers in this file, so host link is always left here. A 0 would keep it
// only while the engine mode is non-zero.
void OperationFlow::report_operation_finished(int leave) {
  OperationView& v = view_;
  v.set_status_picture(kStatusFinished, -1);
  v.add_status_text(u"Finish.\n", kTextHeading);
  v.set_progress(100, 100);
  if (engine_mode() == 0 || leave != 0) leave_host_link();
  uncover_window();
  ::plenzo::release_comm_lock();
}

void OperationFlow::show_operation_text(int picture_class, const std::u16string& text, int style) {
  OperationView& v = view_;
  if (v.progress_visible()) v.set_status_picture(picture_class, -1);
  v.add_status_text(text, style);
}

void OperationFlow::on_conflict_choice_made(int choice, bool for_all) {
  // The flag is reset before the library is called, so a later conflict shows the dialog again
  // even when the entry is missing.
  state_.conflict_dialog_shown = false;
  if (!lib().SetParamConflictChoice) return;
  // "For all" travels in bit 0x80 on top of the radio index: choice 2 remembered for all is sent
  // as 130.
  lib().SetParamConflictChoice(choice + (for_all ? 0x80 : 0));
  // The library keeps a choice for later downloads in the user's data folder
  // and answers nothing: without a folder of the user's alone it keeps none,
  // and the page says so instead of the next download asking unexplained.
  if (for_all && !kv::user_folders::open_data()) {
    const std::optional<std::string> place = kv::user_folders::data_path();
    view_.add_status_text(u"Choice not remembered: ", kTextHeading);
    view_.add_status_text(place ? kv::text::from_utf8(*place) + u" cannot be used.\n" : u"no data folder.\n",
                          kTextDetail);
  }
}

void OperationFlow::start_tool(int tool) {
  // The window stays covered while the tool runs; on_child_poll_timer uncovers it when the child
  // ends.
  cover_window();
  switch (tool) {
    case 0:
      ::plenzo::run_companion(u"Editor.exe", nullptr);
      break;
    case 1:
      ::plenzo::run_companion(u"Downloader.exe", u"1");
      break;
    default:
      ::plenzo::run_companion(u"Packager.exe", nullptr);
      break;
  }
  after(kChildFirstPollMs, [this] { on_child_poll_timer(); });
}

void OperationFlow::on_child_poll_timer() {
  // A zero answer means the child is still running, so the poll re-arms every 100 ms; any other
  // answer ends the watch.
  if (::plenzo::poll_child_process() == 0) {
    after(kChildPollMs, [this] { on_child_poll_timer(); });
    return;
  }
  uncover_window();
  ::plenzo::simulate_click();
}

}  // namespace plenzo
