// The list of serial ports present now: links in the port directory, then
// the devices of the default mapping that exist.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "platform/ports.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "sysfs.h"

namespace kv {

namespace {

bool is_char_device(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool has_link(int n) {
  std::string dir = settings::get_or("KESTRAVON_PORT_DIR", "");
  if (dir.empty()) return false;
  struct stat st;
  return lstat((dir + "/COM" + std::to_string(n)).c_str(), &st) == 0;
}

}  // namespace

// A legacy ttyS node exists whether or not a UART is behind it; sysfs says
// "type" 0 for an empty slot.
bool detail::uart_present(const std::string& device) {
  const std::string prefix = "/dev/ttyS";
  if (device.compare(0, prefix.size(), prefix) != 0) return true;
  std::string type = read_sysfs_line(sysfs_root() + "/class/tty/" + device.substr(5) + "/type");
  return type != "0";
}

bool port_exists(int n) {
  std::string device = port_device_path(n);
  if (device.empty() || !is_char_device(device)) return false;
  return has_link(n) || detail::uart_present(device);
}

std::vector<PortInfo> list_serial_ports() {
  std::vector<PortInfo> ports;
  std::set<int> linked;
  std::string dir = settings::get_or("KESTRAVON_PORT_DIR", "");
  if (!dir.empty()) {
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        int n = parse_port_number(e->d_name);
        if (n < 0 || std::string(e->d_name) != "COM" + std::to_string(n)) continue;
        linked.insert(n);
        std::string device = port_device_path(n);
        if (is_char_device(device)) ports.push_back({n, "COM" + std::to_string(n), device});
      }
      closedir(d);
    }
  }
  for (int n = 1; n <= 255; ++n) {
    if (linked.count(n)) continue;
    std::string device = port_device_path(n);
    if (device.empty()) break;  // the default mapping ends here
    if (is_char_device(device) && detail::uart_present(device)) ports.push_back({n, "COM" + std::to_string(n), device});
  }
  std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) { return a.number < b.number; });
  return ports;
}

}  // namespace kv
