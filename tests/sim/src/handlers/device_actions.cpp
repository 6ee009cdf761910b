// Device commands that change the device and are acknowledged: indicators,
// light, beeper and its volume, storing and restoring the configuration,
// test mode, host interface, date and time, flash operations and the host's
// notifications. A command whose data do not fit is refused. Everything they
// change is in DeviceState; "device-show" lists it.
#include <algorithm>
#include <string>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

// The size the default parameter block is padded to before a master default copies it.
constexpr size_t kBlockSize = 2048;

// A handler that wants exactly `n` data bytes; refuses otherwise.
bool wants(Request& r, size_t n) {
  // On a wrong size the refusal NAK is already queued when this returns false; callers then return
  // true so no other handler answers the same frame a second time.
  if (r.frame.data.size() == n) return true;
  r.refuse();
  return false;
}

// LED_CTRL 80 00 00: indicator 1..3, state 0 off, 1 on, 2 blinking (on).
bool on_led(Request& r) {
  // Two bytes: indicator number, then state.
  if (!wants(r, 2)) return true;
  const uint8_t n = r.frame.data[0], state = r.frame.data[1];
  if (n < 1 || n > 3 || state > 2) {
    r.refuse();
    return true;
  }
  // Blinking (2) is stored as on, so the indicators only ever hold 0 or 1: data 02 02 sets
  // indicators[1] to 1.
  r.state.indicators[n - 1] = state ? 1 : 0;
  r.ack();
  return true;
}

// LIGHT_CTRL 80 00 01: 04, on.
bool on_light(Request& r) {
  if (!wants(r, 2)) return true;
  // The first byte must be 04 and the second 0 (off) or 1 (on); anything else is refused.
  if (r.frame.data[0] != 0x04 || r.frame.data[1] > 1) {
    r.refuse();
    return true;
  }
  r.state.light_on = r.frame.data[1] == 1;
  r.ack();
  return true;
}

bool on_beep(Request& r) {
  // The beep pattern must be exactly 64 bytes and is kept whole, for device-show to list.
  if (!wants(r, 64)) return true;
  r.state.beep_pattern = r.frame.data;
  r.ack();
  return true;
}

bool on_volume(Request& r) {
  if (!wants(r, 1)) return true;
  r.state.buzzer_volume = r.frame.data[0];
  r.ack();
  return true;
}

// No size check here or in the two default handlers: any data are acknowledged.
bool on_store(Request& r) {
  ++r.state.configurations_stored;
  r.ack();
  return true;
}

bool on_factory_default(Request& r) {
  ++r.state.factory_defaults;
  r.ack();
  return true;
}

// Master default: the default parameter block (7) becomes the parameter block (1).
bool on_master_default(Request& r) {
  Bytes& defaults = r.state.internal_blocks[7];
  // A default block shorter than 2048 bytes is padded with FF before it is copied into block 1; a
  // longer one is copied as it is.
  if (defaults.size() < kBlockSize) defaults.resize(kBlockSize, 0xFF);
  r.state.internal_blocks[1] = defaults;
  ++r.state.master_defaults;
  r.ack();
  return true;
}

bool on_test_mode(Request& r) {
  if (!wants(r, 1)) return true;
  r.state.test_mode = r.frame.data[0];
  r.ack();
  return true;
}

bool on_interface(Request& r) {
  if (!wants(r, 1)) return true;
  r.state.host_interface = r.frame.data[0];
  r.ack();
  return true;
}

// 80 30 00: century, year, month, day, hour, minute, second (taken as sent).
bool on_date_time(Request& r) {
  if (!wants(r, 7)) return true;
  r.state.date_time = r.frame.data;
  r.ack();
  return true;
}

bool on_flash(Request& r) {
  if (!wants(r, 1)) return true;
  // Each accepted one-byte operation is appended, so device-show lists them in the order received.
  r.state.flash_operations.push_back(r.frame.data[0]);
  r.ack();
  return true;
}

// GUI_NOTITY 80 31 32..37: the data fill the size class of the sub2 byte.
bool on_notify(Request& r) {
  static constexpr size_t kSizes[] = {4, 64, 128, 256, 512, 1024};
  // sub2 0x32..0x37 gives classes 0..5; for example 0x34 is class 2 and wants 128 bytes. Any other
  // sub2 returns false, so a later handler or the refusal NAK takes the frame.
  const int cls = r.frame.sub2 - 0x32;
  if (cls < 0 || cls > 5) return false;
  if (!wants(r, kSizes[cls])) return true;
  // The sub2 byte leads the stored note, so device-show tells which size class each notification
  // had.
  Bytes note{r.frame.sub2};
  note.insert(note.end(), r.frame.data.begin(), r.frame.data.end());
  r.state.notifications.push_back(std::move(note));
  r.ack();
  return true;
}

ControlResult cmd_device_show(Simulator& sim, const ControlRequest&) {
  const DeviceState& s = sim.state();
  ControlResult res;
  // Each entry is one "key value" line in data_lines; res.text stays at its default.
  auto line = [&](const std::string& k, const std::string& v) { res.data_lines.push_back(k + " " + v); };
  line("host-link", s.host_link ? "on" : "off");
  line("host-link-exits", std::to_string(s.host_link_exits));
  line("stored", std::to_string(s.configurations_stored));
  line("factory-defaults", std::to_string(s.factory_defaults));
  line("master-defaults", std::to_string(s.master_defaults));
  line("interface", std::to_string(s.host_interface));
  line("test-mode", std::to_string(s.test_mode));
  line("light", s.light_on ? "on" : "off");
  line("indicators", std::to_string(s.indicators[0]) + " " + std::to_string(s.indicators[1]) + " " +
                         std::to_string(s.indicators[2]));
  line("volume", std::to_string(s.buzzer_volume));
  line("date-time", to_hex(s.date_time));
  line("beep", to_hex(s.beep_pattern));
  line("download-flag", to_hex(s.download_flag));
  line("flash", to_hex(s.flash_operations));
  for (const auto& n : s.notifications) line("notify", to_hex(n));
  return res;
}

// Every entry here names exact cmd, sub and sub2 except gui-notify, whose sub2 is any; that lower
// specificity puts it behind any exact 80 31 handler.
const RegisterHandler reg_led({"led-ctrl", 0x80, 0xFF, 0x00, 0x00, true, on_led});
const RegisterHandler reg_light({"light-ctrl", 0x80, 0xFF, 0x00, 0x01, true, on_light});
const RegisterHandler reg_beep({"beep", 0x80, 0xFF, 0x01, 0x00, true, on_beep});
const RegisterHandler reg_volume({"buzzer-volume", 0x80, 0xFF, 0x01, 0x03, true, on_volume});
const RegisterHandler reg_store({"save-conf", 0x80, 0xFF, 0x03, 0x00, true, on_store});
const RegisterHandler reg_factory({"factory-default", 0x80, 0xFF, 0x04, 0x00, true, on_factory_default});
const RegisterHandler reg_master({"master-default", 0x80, 0xFF, 0x04, 0x01, true, on_master_default});
const RegisterHandler reg_test({"test-mode", 0x80, 0xFF, 0x06, 0x00, true, on_test_mode});
const RegisterHandler reg_interface({"change-interface", 0x80, 0xFF, 0x07, 0x00, true, on_interface});
const RegisterHandler reg_date({"date-time", 0x80, 0xFF, 0x30, 0x00, true, on_date_time});
const RegisterHandler reg_flash({"flash-data", 0x80, 0xFF, 0x37, 0x07, true, on_flash});
const RegisterHandler reg_notify({"gui-notify", 0x80, 0xFF, 0x31, -1, true, on_notify});

const RegisterControl reg_show({"device-show", "device-show",
                                "lists what the device commands changed: host link and its exits, stores, "
                                "defaults, interface, test mode, light, indicators, volume, date-time, beep, "
                                "download flag, flash operations, notifications",
                                cmd_device_show});

}  // namespace
}  // namespace kvsim
