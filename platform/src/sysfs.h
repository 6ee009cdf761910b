// Internal: where sysfs is ($KESTRAVON_SYSFS_ROOT in tests, else /sys).
#pragma once
#include <string>

namespace kv::detail {

std::string sysfs_root();
// First line of a small sysfs file, or empty.
std::string read_sysfs_line(const std::string& path);

}  // namespace kv::detail
