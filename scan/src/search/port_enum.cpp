// The machine's serial ports as the plain layer sees them.
#include <cstdint>
#include <string>

#include <platform/ports.h>
#include <platform/serial.h>
#include <platform/settings.h>
#include <platform/text.h>

#include "scan/plain_api.h"
#include "scan/plain_state.h"
#include "scan/text_helpers.h"
#include "scan/trace_log.h"

namespace kv::scan {

// The setting is read as hexadecimal: text that cannot be parsed gives 0, and values above 0xFFFF
// are cut to their low 16 bits.
uint16_t usb_vendor_id() {
  std::string v = kv::settings::get_or("KESTRAVON_USB_VENDOR_ID", "F0E1");
  return static_cast<uint16_t>(std::strtoul(v.c_str(), nullptr, 16));
}

}  // namespace kv::scan

// This returns the port's number, or -1 for a negative index or one past the end of the list. The
// name is cut to fit kEnumPortChars.
extern "C" int EnumSerialPort(int index, char16_t* out) {
  if (index < 0) return -1;
  auto ports = kv::list_serial_ports();
  if (static_cast<size_t>(index) >= ports.size()) return -1;
  const kv::PortInfo& p = ports[static_cast<size_t>(index)];
  kv::scan::copy_text(out, kEnumPortChars, kv::text::from_utf8(p.name));
  return p.number;
}

// A name that gives no port number of 1 or more returns 0.
extern "C" int IsUsbCommPort(const char16_t* port_name) {
  if (!port_name) return 0;
  int n = kv::parse_port_number(kv::scan::WideToNarrow(port_name));
  if (n < 1) return 0;
  // A port list that changes while the port is looked at gives no answer.
  kv::scan::g_plain.com_change = 0;
  // The watcher is created before the IDs are read and then polled without waiting, so a port-list
  // change during the read returns -1. Otherwise the result is 1 only when the port is USB and
  // both IDs match.
  kv::PortWatcher watcher;
  uint16_t vendor = 0, product = 0;
  bool usb = kv::port_usb_ids(n, vendor, product);
  if (watcher.wait_change(0)) kv::scan::g_plain.com_change = 1;
  kv::scan::tracef("IsUsbCommPort g_bComChange %d\r\n", kv::scan::g_plain.com_change.load());
  if (kv::scan::g_plain.com_change.load() == 1) return -1;
  return usb && vendor == kv::scan::usb_vendor_id() && product == kUsbProductId ? 1 : 0;
}
