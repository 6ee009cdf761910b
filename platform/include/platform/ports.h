// The machine's serial-port list and its changes, in place of the registry's
// SERIALCOMM key, and the USB ids of a port in place of the USB enumeration key.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

struct PortInfo {
  int number;          // n of COMn
  std::string name;    // "COMn"
  std::string device;  // the device path it resolves to
};

// Ports that exist now: links in $KESTRAVON_PORT_DIR that resolve to a device,
// plus existing devices of the default mapping. Sorted by number.
std::vector<PortInfo> list_serial_ports();
bool port_exists(int n);

// USB vendor and product id of the device behind COMn (from sysfs). False
// when the port is not a USB device. $KESTRAVON_SYSFS_ROOT replaces "/sys" (tests).
bool port_usb_ids(int n, uint16_t& vendor, uint16_t& product);

// Watches the port directory and /dev for ports coming and going (inotify).
class PortWatcher {
 public:
  PortWatcher();
  ~PortWatcher();
  PortWatcher(const PortWatcher&) = delete;
  PortWatcher& operator=(const PortWatcher&) = delete;
  // True when the port list may have changed since construction or the last
  // call; false on time-out or when the calling kv::Thread is asked to stop.
  bool wait_change(uint32_t timeout_ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> p_;
};

}  // namespace kv
