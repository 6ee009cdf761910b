// Internal: a path's folder and its last name, as every routine of the
// platform that takes a path apart splits it.
#pragma once
#include <string>

namespace kv::detail {

// The folder part of `path`: "." for a bare name, "/" for a name in the root.
inline std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The last name of `path` ("" when it ends in '/').
inline std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace kv::detail
