// Port detection: the operation page's port combo and the AutoDetect
// dialog, which tries the listed ports one after the other on timers while
// the library's search thread looks for a scanner.
#include <string>

#include "libplenzo/controls/basic/label.h"
#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/combo/combo_box.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/timer/timer.h"
#include "libplenzo/host/host.h"
#include "plenzo/app/main_window.h"
#include "plenzo/app/window_state.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/shell/services.h"
#include "scan/plain_errors.h"

namespace plenzo {

using namespace kv::host;
using namespace kv::ui;
using enum kv::scan::PlainErrorCode;

namespace {

// The dialog's child ids. The dialog's result carries the search state: 0 or more is the index of
// the next port to try, kAborted is set after Abort, and kFinished means the button now closes the
// dialog.
constexpr int32_t kAbortId = 1000, kBarId = 1001, kLabelId = 1002, kAnimationId = 1003;
constexpr int32_t kAbortValue = 10;
constexpr int32_t kAborted = -1, kFinished = -2;

// One search's state, reset by each show_auto_detect_dialog; auto_detect_view reports it.
AutoDetectState& detect() { return window_state().detect; }

int32_t user_value(Instance* dialog) {
  return static_cast<int32_t>(send_message(dialog, dialog, DIALOG_GET_RESULT, 0, 0));
}
void set_user_value(Instance* dialog, int32_t v) { send_message(dialog, dialog, DIALOG_SET_RESULT, v, 0); }

// Any id other than kLabelId sets the animation text; the text is kept even when the dialog or its
// label is gone.
void set_label(int32_t id, const std::u16string& text) {
  (id == kLabelId ? detect().label : detect().animation) = text;
  if (Instance* l = find_child(detect().dialog, id))
    send_message(l, l, LABEL_SET_TEXT, reinterpret_cast<intptr_t>(text.c_str()), static_cast<intptr_t>(text.size()));
}

void show_animation(bool shown) {
  detect().animation_shown = shown;
  if (Instance* l = find_child(detect().dialog, kAnimationId)) show_instance(l, shown ? 1 : 0);
}

void set_bar(int32_t value, int32_t max) {
  detect().bar_value = value, detect().bar_max = max;
  if (Instance* b = find_child(detect().dialog, kBarId)) send_message(b, b, PROGRESS_SET_POS, value, max);
}

// A null text keeps the button's text and changes only whether it is enabled.
void set_button(const char16_t* text, bool enabled) {
  Instance* b = find_child(detect().dialog, kAbortId);
  if (text) {
    detect().button = text;
    if (b) button_set_text(b, text);
  }
  detect().button_enabled = enabled;
  if (b) button_enable(b, enabled ? 1 : 0);
}

// Counts the ports by asking for index 0, 1, 2 and so on until enum_com_port answers -1; three
// ports give 3.
int32_t port_count() {
  char16_t name[257];
  int32_t n = 0;
  while (enum_com_port(n, name) != -1) ++n;
  return n;
}

void update_auto_detect_button() {
  const auto& b = plenzo::scan_binding();
  set_operation_button_enabled(b.IsConneted && b.IsConneted() != 0 ? 0 : 1);
}

void auto_detect_poll(void* dialog);

// A search that finished: the button closes the dialog from now on.
void finish(Instance* dialog) {
  set_button(u"Close", true);
  // With kFinished set, the next press lets on_auto_detect_abort close the dialog.
  set_user_value(dialog, kFinished);
  show_animation(false);
}

void auto_detect_step(void* user) {
  auto* dialog = static_cast<Instance*>(user);
  // A timer left over from a closed or replaced dialog meets a different detect().dialog and stops
  // here.
  if (dialog != detect().dialog) return;
  const int32_t i = user_value(dialog);
  // Tries port i: the library gets its number, the bar and label show it, and the result moves on
  // to i + 1 before the search starts, so the poll finds the port being tried at result - 1. With
  // three ports and i at 1, the bar shows 1 of 3 and the result becomes 2.
  if (i >= 0) {
    char16_t port[257] = {};
    const int32_t n = port_count();
    const int number = enum_com_port(i, port);
    if (number != -1) {
      const auto& b = plenzo::scan_binding();
      if (b.SetUpgradeCom) b.SetUpgradeCom(number);
      plenzo::select_scan_library();
      // The binding is read again after select_scan_library, and SearchComPort is taken from it;
      // its second argument is 1 while the upgrade page is shown.
      const auto& bound = plenzo::scan_binding();
      set_bar(i, n);
      set_label(kLabelId, port);
      set_user_value(dialog, i + 1);
      if (bound.SearchComPort) bound.SearchComPort(port, is_page_shown(3));
      add_timer(dialog, 10, &auto_detect_poll);
      return;
    }
    // Past the last port, enum_com_port answers -1: the bar is filled and the search has failed.
    set_bar(1, 1);
    set_label(kLabelId, u"Searching fail ...");
    // Nothing was found, so no operation will follow to release the lock.
    release_comm_lock();
  } else {
    // A result below 0 here means Abort was pressed after the last step.
    set_label(kLabelId, u"Searching abort by user ...");
  }
  finish(dialog);
}

// kPlainNoScanner means the port being tried had no scanner: the error is cleared and the next
// port is tried 10 ms later.
void auto_detect_poll(void* user) {
  auto* dialog = static_cast<Instance*>(user);
  if (dialog != detect().dialog) return;
  const auto& b = plenzo::scan_binding();
  const int32_t error = b.GetError ? b.GetError() : 0;
  if (error == kPlainNoScanner) {
    if (b.ClearError) b.ClearError();
    add_timer(dialog, 10, &auto_detect_step);
    return;
  }
  // Any other error ends the search and goes to the flow's error report.
  if (error != 0) {
    if (b.ClearError) b.ClearError();
    set_button(u"Close", true);
    window_state().operation_flow.report_operation_error(error);
    show_animation(false);
    set_user_value(dialog, kFinished);  // the search is over: "Close" must close
    return;
  }
  // A connection ends the search. If Abort came first, the result is below 0 and no port is
  // stored; otherwise the port at result - 1, the one just tried, is shown and put in the combo.
  if (b.IsConneted && b.IsConneted() != 0) {
    show_animation(false);
    const int32_t v = user_value(dialog);
    if (v < 0) {
      set_label(kLabelId, u"Searching abort by user ...");
    } else {
      char16_t port[257] = {};
      enum_com_port(v - 1, port);
      set_bar(1, 1);
      set_label(kLabelId, std::u16string(u"Searching successful as: ") + port);
      store_detected_port(port);
    }
    set_button(u"Close", true);
    set_user_value(dialog, kFinished);  // found (or aborted): "Close" must close
    return;
  }
  // With no answer yet, the dots advance one state per 100 ms poll and wrap after five; the
  // counter lives outside detect(), so a new dialog does not reset it.
  static const char16_t* const kDots[] = {u" ", u".", u"..", u"...", u"..."};
  show_animation(true);
  int32_t& step = window_state().detect_animation;
  set_label(kAnimationId, kDots[step]);
  step = (step + 1) % 5;
  add_timer(dialog, 100, &auto_detect_poll);
}

// After a finished search the callback refreshes AutoDetect on the page, forgets the dialog and
// answers 0 to close it. Otherwise it marks the search aborted, disables the button, releases the
// port lock and answers 1 to keep the dialog open; a step that runs later reads kAborted and
// finishes with the abort text.
intptr_t on_auto_detect_abort(int32_t, Instance*, Instance* dialog, intptr_t, intptr_t) {
  if (user_value(dialog) == kFinished) {
    update_auto_detect_button();
    detect().dialog = nullptr;
    return 0;  // closes
  }
  set_user_value(dialog, kAborted);
  set_label(kLabelId, u"Abort");
  set_button(nullptr, false);
  release_comm_lock();
  update_auto_detect_button();
  return 1;  // the running step ends in the aborted state
}

// Picking a port leaves host link mode unless IfEngine answers non-zero, the same rule as
// leave_host_link_unless_engine on the operation page.
intptr_t on_port_selected(int32_t, Instance*, Instance*, intptr_t, intptr_t) {
  const auto& b = plenzo::scan_binding();
  if (!(b.IfEngine && b.IfEngine() != 0) && b.ExitHostLinkMode) b.ExitHostLinkMode();
  return 0;
}

// Opening the list refills it, so ports that appeared since the page opened are listed.
intptr_t on_port_combo_open(int32_t, Instance*, Instance*, intptr_t, intptr_t) {
  fill_port_combo();
  return 0;
}

}  // namespace

// A null combo gets no listeners.
void connect_port_combo(Instance* combo) {
  if (!combo) return;
  add_listener(combo, combo, NT_SELECTED, &on_port_selected);
  add_listener(combo, combo, NT_PRESSED, &on_port_combo_open);
}

// The buffer has room for length characters plus the terminator, and the text is cut at the first
// NUL, then at length: a 12-character text with length 8 comes back as its first 8. A length of
// zero or less, or no combo, gives an empty text.
std::u16string get_port_text(int length) {
  Instance* combo = operation_page().port_combo;
  if (!combo || length <= 0) return {};
  std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
  send_message(combo, combo, COMBO_GET_TEXT, reinterpret_cast<intptr_t>(buffer.data()), length + 1);
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer.substr(0, static_cast<size_t>(length));
}

// The shown text, up to 8 characters, is selected again after the refill; when it is empty or no
// longer listed, the first item is selected.
void fill_port_combo() {
  Instance* combo = operation_page().port_combo;
  if (!combo) return;
  const std::u16string kept = get_port_text(8);
  send_message(combo, combo, COMBO_CLEAR, 0, 0);
  char16_t name[257];
  for (int i = 0; enum_com_port(i, name) != -1; ++i)
    send_message(combo, combo, COMBO_ADD_ITEM, reinterpret_cast<intptr_t>(name),
                 static_cast<intptr_t>(std::char_traits<char16_t>::length(name)));
  int32_t index = -1;
  if (!kept.empty()) send_message(combo, combo, COMBO_SELECT_TEXT, reinterpret_cast<intptr_t>(kept.c_str()),
                                  reinterpret_cast<intptr_t>(&index));
  if (index < 0) send_message(combo, combo, COMBO_SELECT_INDEX, 0, 0);
}

// A port that is already listed is selected; otherwise it is added and the index COMBO_ADD_ITEM
// answers is selected.
void store_detected_port(const char16_t* port) {
  Instance* combo = operation_page().port_combo;
  if (!combo || !port) return;
  int32_t index = -1;
  send_message(combo, combo, COMBO_SELECT_TEXT, reinterpret_cast<intptr_t>(port), reinterpret_cast<intptr_t>(&index));
  if (index >= 0) return;
  const intptr_t added = send_message(combo, combo, COMBO_ADD_ITEM, reinterpret_cast<intptr_t>(port),
                                      static_cast<intptr_t>(std::char_traits<char16_t>::length(port)));
  send_message(combo, combo, COMBO_SELECT_INDEX, added, 0);
}

Instance* show_auto_detect_dialog() {
  // Each dialog starts from a fresh state; when the dialog has no record, null is returned,
  // detect().dialog stays null and no step is started.
  detect() = AutoDetectState{};
  Instance* dialog = create_instance(find_control_class(u"dialog"), dialog_layer(), 170, 195, kCreateVisible, 1);
  if (!dialog_record(dialog)) return nullptr;
  detect().dialog = dialog;
  send_message(dialog, dialog, MSG_SET_SIZE, 520, 150);
  send_message(dialog, dialog, DIALOG_SET_BUTTONS, kDialogNone, 0);
  send_message(dialog, dialog, DIALOG_SET_TITLE, reinterpret_cast<intptr_t>(u"Auto Detect"), 0);
  send_message(dialog, dialog, DIALOG_SET_CALLBACK, reinterpret_cast<intptr_t>(&on_auto_detect_abort), 0);
  if (Instance* b = create_button(dialog, 215, 115, 97, 24, 0xF00, kAbortId, u"Abort", 0, 0))
    send_message(dialog, dialog, DIALOG_ADD_BUTTON, reinterpret_cast<intptr_t>(b), kAbortValue);
  if (Instance* bar = create_instance(find_control_class(u"progressBar"), dialog, 20, 75, kCreateVisible, kBarId))
    send_message(bar, bar, MSG_SET_SIZE, 470, 15);
  set_bar(0, 100);
  for (int32_t id : {kLabelId, kAnimationId}) {
    Instance* l = create_label(dialog, id == kLabelId ? 20 : 60, 45, id);
    if (l) send_message(l, l, MSG_SET_SIZE, 470, 25);
  }
  set_label(kLabelId, u"Conneting ...");
  set_label(kAnimationId, u"...");
  show_animation(false);
  // Without a close box, the button is the only way out, and its callback decides between abort
  // and close.
  send_message(dialog, dialog, DIALOG_NO_CLOSE_BOX, 0, 0);
  // Result 0: the first step, 10 ms after the dialog shows, tries port 0.
  set_user_value(dialog, 0);
  send_message(dialog, dialog, DIALOG_SHOW, 1, 0);
  add_timer(dialog, 10, &auto_detect_step);
  return dialog;
}

Instance* auto_detect_dialog() { return detect().dialog; }

// Without a dialog, the result reads as 0.
AutoDetectView auto_detect_view() {
  const AutoDetectState& s = detect();
  return {s.dialog ? user_value(s.dialog) : 0, s.bar_value, s.bar_max, s.label, s.animation,
          s.animation_shown, s.button, s.button_enabled};
}

}  // namespace plenzo
