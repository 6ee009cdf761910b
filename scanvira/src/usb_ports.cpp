/*
 * Keeps a mutex-guarded list of serial port numbers whose USB vendor id matches the library's and
 * whose product id is in kU2cProducts. The list is rebuilt on each ListU2cPorts call.
 * IsUsbCommPort answers 1 for a port in that list and otherwise defers to the global
 * IsUsbCommPort.
 */
#include "scanvira/usb_ports.h"

#include <mutex>

#include "platform/ports.h"
#include "platform/serial.h"
#include "platform/text.h"
#include "scan/plain_api.h"

namespace kv::scanvira {

namespace {

struct U2cList {
  std::mutex lock;
  int ports[kMaxU2cPorts] = {};
  size_t count = 0;
};

// A function-local static, so one list is shared by every caller.
U2cList& u2c() {
  static U2cList l;
  return l;
}

bool is_u2c_product(uint16_t product) {
  for (uint16_t p : kU2cProducts)
    if (p == product) return true;
  return false;
}

int port_number(const char16_t* name) { return name ? parse_port_number(text::to_utf8(name)) : -1; }

}  // namespace

bool AddU2cPort(int number) {
  U2cList& l = u2c();
  std::lock_guard lk(l.lock);
  // Once the list holds kMaxU2cPorts entries it refuses more, and ListU2cPorts stops scanning.
  if (l.count >= kMaxU2cPorts) return false;
  l.ports[l.count++] = number;
  return true;
}

void ListU2cPorts() {
  {
    std::lock_guard lk(u2c().lock);
    // The lock is released between clearing and refilling, so a concurrent reader can see the list
    // empty or partly rebuilt.
    u2c().count = 0;
  }
  const uint16_t vendor = kv::scan::usb_vendor_id();
  for (const PortInfo& p : list_serial_ports()) {
    uint16_t v = 0, product = 0;
    if (!port_usb_ids(p.number, v, product) || v != vendor || !is_u2c_product(product)) continue;
    if (!AddU2cPort(p.number)) break;
  }
}

size_t U2cPortCount() {
  std::lock_guard lk(u2c().lock);
  return u2c().count;
}

int U2cPortAt(size_t index) {
  std::lock_guard lk(u2c().lock);
  // An index past the count gives -1.
  return index < u2c().count ? u2c().ports[index] : -1;
}

int IsU2cPort(const char16_t* port_name) {
  const int n = port_number(port_name);
  ListU2cPorts();
  // The list is rebuilt even for a missing or unparsable name. Numbers below 1 never match.
  if (n < 1) return 0;
  std::lock_guard lk(u2c().lock);
  for (size_t i = 0; i < u2c().count; ++i)
    if (u2c().ports[i] == n) return 1;
  return 0;
}

int IsUsbCommPort(const char16_t* port_name) {
  if (IsU2cPort(port_name) == 1) return 1;
  return ::IsUsbCommPort(port_name);
}

}  // namespace kv::scanvira
