// The operations of the diagnostic page: connect on the chosen port (or use
// the connection AutoDetect left open), then read the scanner's identity or
// run the light or buzzer test. Every step is a timer callback.
#include <string>

#include "libplenzo/core/timer/timer.h"
#include "plenzo/app/main_window.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/host/host.h"

namespace plenzo {

using namespace kv::ui;

namespace {

constexpr int32_t kOpInformation = 3, kOpLight = 4, kOpBuzzer = 5;
constexpr int32_t kStatusConnecting = 0x5749;

void* op_value(int32_t op) { return reinterpret_cast<void*>(static_cast<intptr_t>(op)); }
int32_t op_of(void* user) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(user)); }

void finish_success(const char16_t* heading, const std::u16string& detail) {
  set_operation_button_enabled(0);
  show_operation_text(kStatusConnecting, heading, 1);
  if (!detail.empty()) show_operation_text(kStatusConnecting, detail.c_str(), 0);
  show_cover(false);
  release_comm_lock();  // host-link mode stays on
}

void run_device_operation(int32_t op) {
  const auto& b = kv::plenzo::scan_binding();
  char16_t info[1024] = {};
  int32_t r = 17;
  if (b.IsConneted && b.IsConneted() != 0 && b.get_MachineInfo) r = b.get_MachineInfo(info);
  if (op == kOpInformation) {
    if (r == 0 || r == 35) {
      finish_success(u"Get Information: \n", std::u16string(info) + u"\n");
      return;
    }
    report_operation_error(r);
    return;
  }
  if (r != 0) {
    report_operation_error(r);
    return;
  }
  if (op == kOpLight) {
    r = b.SplashLight ? b.SplashLight(4, 5) : 15;
    if (r == 0) {
      finish_success(u"Test is successful, if the light source blinks 5 times.\n", {});
      return;
    }
  } else {
    if (kv::plenzo::is_2d_library_loaded())
      r = b.SoundBuzzer ? b.SoundBuzzer("050505041010050505041010050505041010", 1) : 15;
    else
      r = b.SoundBuzzer ? b.SoundBuzzer("05050504", 3) : 15;
    if (r == 0) {
      finish_success(u"Test is successful, if the buzzer beeps 3 times.\n", {});
      return;
    }
  }
  report_operation_error(r);
}

void poll_connection(void* user) {
  const auto& b = kv::plenzo::scan_binding();
  if (const int32_t error = b.GetError ? b.GetError() : 0) {
    if (b.ClearError) b.ClearError();
    report_operation_error(error);
    return;
  }
  if (b.IsConneted && b.IsConneted() != 0) {
    run_device_operation(op_of(user));
    return;
  }
  add_timer(user, 100, &poll_connection);
}

void on_operation_timer(void* user) {
  const int32_t op = op_of(user);
  if (const auto& b = kv::plenzo::scan_binding(); b.IsConneted && b.IsConneted() != 0) {
    run_device_operation(op);
    return;
  }
  const std::u16string port = get_port_text(8);
  int number = 0;
  for (size_t i = 3; i < port.size() && port[i] >= u'0' && port[i] <= u'9'; ++i) number = number * 10 + (port[i] - u'0');
  if (const auto& b = kv::plenzo::scan_binding(); b.SetUpgradeCom) b.SetUpgradeCom(number);
  kv::plenzo::select_scan_library();
  const auto& bound = kv::plenzo::scan_binding();
  const int32_t r = bound.SearchComPort ? bound.SearchComPort(port.c_str(), op == 1 ? 1 : 0) : -1;
  if (r == -1) {
    report_operation_error(17);
    return;
  }
  add_timer(user, 100, &poll_connection);
}

}  // namespace

int32_t start_connecting() {
  if (acquire_comm_lock() == 0) {
    report_operation_error(31);
    return 0;
  }
  show_cover(true);
  show_operation_text(kStatusConnecting, u"Connecting ...\n", 1);
  return 1;
}

void run_device_operation_button(Instance* pressed) {
  const OperationPage& page = operation_page();
  int32_t op = -1;
  if (pressed == page.buttons[3]) op = kOpInformation;
  if (pressed == page.buttons[4]) op = kOpBuzzer;
  if (pressed == page.buttons[5]) op = kOpLight;
  // Upload, download and upgrade come with the configuration documents.
  if (op < 0) return;
  if (start_connecting()) add_timer(op_value(op), 10, &on_operation_timer);
}

}  // namespace plenzo
