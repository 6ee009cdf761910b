// Internal: where sysfs is ($KESTRAVON_SYSFS_ROOT in tests, else /sys).
#pragma once
#include <string>

namespace kv::detail {

std::string sysfs_root();
// First line of a small sysfs file, or empty.
std::string read_sysfs_line(const std::string& path);
// False for a legacy "/dev/ttySn" whose sysfs "type" is 0 (an empty UART
// slot: the node exists with nothing behind it); true for every other device.
bool uart_present(const std::string& device);

}  // namespace kv::detail
