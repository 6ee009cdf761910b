// The operation page as the device operations see it: the cover, the
// progress bar, the status picture and text, the port combo, the blinking
// upgrade picture, the conflict-choice dialog and one-shot timers on the
// timer wheel.
#include <functional>
#include <memory>

#include "libplenzo/controls/button/button.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/timer/timer.h"
#include "plenzo/app/app_views.h"
#include "plenzo/app/main_window.h"
#include "plenzo/app/window_state.h"
#include "plenzo/device/operation_flow.h"
#include "plenzo/page/setting_widgets.h"

namespace plenzo {

using namespace kv::ui;

namespace {

// The class drawn as the conflict dialog's background, which also gives the dialog its size, and
// the ids of the dialog's radio group, check box and OK button.
constexpr int32_t kConflictClass = 0x5321;
constexpr int32_t kRadioId = 1000, kCheckId = 1001, kOkId = 1010;

// The pending timers and the open conflict dialog live in the window state, so every view made by
// make_window_operation_view shares them.
OperationWindowState& state() { return window_state().operations; }

// The user pointer is the address of the timer's stored function and is looked up among the
// pending ones; an address that is not found does nothing. The entry is moved out and erased
// before it runs, so the function may start new timers without touching its own entry.
void fire_timer(void* user) {
  auto* node = static_cast<std::function<void()>*>(user);
  for (auto it = state().timers.begin(); it != state().timers.end(); ++it)
    if (&*it == node) {
      std::function<void()> fn = std::move(*it);
      state().timers.erase(it);
      fn();
      return;
    }
}

// A missing selection (below 0) counts as the first choice, and a missing check box as not all.
// The dialog is forgotten before the flow is told, so conflict_choice_dialog answers null during
// on_conflict_choice_made.
intptr_t on_conflict_closed(int32_t, Instance*, Instance* dialog, intptr_t, intptr_t) {
  Instance* radio = find_child(dialog, kRadioId);
  Instance* check = find_child(dialog, kCheckId);
  const int choice = radio_get_selection(radio);
  const bool all = check && is_checked(check) != 0;
  state().conflict = nullptr;
  window_state().operation_flow.on_conflict_choice_made(choice < 0 ? 0 : choice, all);
  return 0;
}

class WindowOperationView final : public plenzo::OperationView {
 public:
  // hooks_ is kept by reference, so the hooks passed in must outlive the view.
  explicit WindowOperationView(const ConfigurationPageHooks& hooks) : hooks_(hooks) {}
  void show_cover() override { ::plenzo::show_cover(true); }
  void hide_cover() override { ::plenzo::show_cover(false); }
  bool progress_visible() override {
    Instance* p = operation_page().progress;
    return p && is_visible(p);
  }
  void set_progress(int position, int maximum) override { ::plenzo::set_progress(position, maximum); }
  void set_status_picture(int picture_class, int kind) override { set_operation_status(picture_class, kind); }
  void add_status_text(const std::u16string& text, int style) override { add_operation_line(text, style); }
  void set_autodetect_enabled(bool enabled) override { set_operation_button_enabled(enabled ? 1 : 0); }
  std::u16string port_text() override { return get_port_text(64); }
  void show_conflict_choice_dialog() override {
    Instance* d = create_dialog_at(250, 165);
    if (!d) return;
    // The dialog takes the background's size, and the OK button sits 45 pixels above its bottom
    // edge.
    const int32_t w = class_width(kConflictClass), h = class_height(kConflictClass);
    send_message(d, d, DIALOG_SET_BACKGROUND, kConflictClass, 0);
    send_message(d, d, MSG_SET_SIZE, w, h);
    send_message(d, d, DIALOG_SET_BUTTONS, kDialogNone, 0);
    if (Instance* ok = create_button(d, 140, h - 45, 70, 24, 0, kOkId, u"OK", 0, 0))
      send_message(d, d, DIALOG_ADD_BUTTON, reinterpret_cast<intptr_t>(ok), 0);
    if (Instance* radio = create_instance(find_control_class(u"radio"), d, 64, 53, kCreateVisible, kRadioId)) {
      send_message(d, radio, MSG_SET_SIZE, 20, 60);
      // Two choices 33 pixels apart; the first is selected, so closing without a pick answers 0.
      send_message(d, radio, RADIO_ADD_AT_Y, 0, 0);
      send_message(d, radio, RADIO_ADD_AT_Y, 33, 1);
      send_message(d, radio, RADIO_SELECT_ID, 0, 0);
    }
    // The check box starts checked, so on_conflict_closed reports all as true unless it is
    // cleared.
    if (Instance* check = create_check_box(d, 64, 130, 24, 24, 0, kCheckId,
                                           u"                                                 "))
      set_checked(check, 1);
    send_message(d, d, DIALOG_SET_CALLBACK, reinterpret_cast<intptr_t>(&on_conflict_closed), 0);
    send_message(d, d, DIALOG_SHOW, 1, 0);
    state().conflict = d;
  }
  void place_upgrade_picture(bool visible) override {
    if (Instance* b = operation_page().blink) {
      move_instance(b, 85, visible ? 410 : -40);
      show_instance(b, visible ? 1 : 0);
    }
  }
  void start_timer(uint32_t ms, std::function<void()> fn) override {
    // The function's address after push_back is the key fire_timer looks for, so the pending
    // entries must keep their addresses while others are added and erased.
    state().timers.push_back(std::move(fn));
    add_timer(&state().timers.back(), static_cast<int32_t>(ms), &fire_timer);
  }
  void show_auto_detect_dialog() override { ::plenzo::show_auto_detect_dialog(); }
  bool return_to_configuration_page() override {
    // When the hook is missing or refuses, the page stays as it is and the answer is false.
    if (!hooks_.return_to_page || !hooks_.return_to_page()) return false;
    // Nothing of the download page may stay drawn, or take the pointer,
    // over the page that comes back.
    hide_operation_page();
    return true;
  }
  void close_configuration_page(int flag) override { ::plenzo::close_configuration_page(flag); }
  void show_error_message(int code) override { ::plenzo::show_error_message(code); }
  void refresh_after_load() override { plenzo::refresh_after_load(); }
  void update_nulvo_button() override {
    if (hooks_.update_nulvo_button) hooks_.update_nulvo_button();
  }

 private:
  const ConfigurationPageHooks& hooks_;
};

}  // namespace

Instance* conflict_choice_dialog() { return state().conflict; }

std::unique_ptr<plenzo::OperationView> make_window_operation_view(const ConfigurationPageHooks& hooks) {
  return std::make_unique<WindowOperationView>(hooks);
}

}  // namespace plenzo
