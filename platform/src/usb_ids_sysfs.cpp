// A port's USB vendor and product ids, found by walking from the tty's
// device up the sysfs tree to the USB device that carries idVendor/idProduct.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "platform/ports.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "sysfs.h"

namespace kv {

namespace detail {

std::string sysfs_root() {
  std::string root = settings::get_or("KESTRAVON_SYSFS_ROOT", "/sys");
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string read_sysfs_line(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  if (!f || !std::getline(f, line)) return {};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace detail

namespace {

bool parse_hex16(const std::string& s, uint16_t& out) {
  if (s.empty() || s.size() > 4) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 16);
  if (*end != '\0') return false;
  out = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

bool port_usb_ids(int n, uint16_t& vendor, uint16_t& product) {
  std::string device = port_device_path(n);
  if (device.empty()) return false;
  std::string name = device.substr(device.rfind('/') + 1);
  char buf[PATH_MAX];
  std::string root = detail::sysfs_root();
  if (!realpath(root.c_str(), buf)) return false;
  std::string real_root = buf;
  if (!realpath((root + "/class/tty/" + name + "/device").c_str(), buf)) return false;
  std::string dir = buf;
  // Climb from the interface to the USB device, but never out of sysfs.
  while (dir.size() > real_root.size() && dir.compare(0, real_root.size() + 1, real_root + "/") == 0) {
    uint16_t v, p;
    if (parse_hex16(detail::read_sysfs_line(dir + "/idVendor"), v) &&
        parse_hex16(detail::read_sysfs_line(dir + "/idProduct"), p)) {
      vendor = v;
      product = p;
      return true;
    }
    dir.erase(dir.rfind('/'));
  }
  return false;
}

}  // namespace kv
