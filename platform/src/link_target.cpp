// Following symbolic links to the file a save replaces.
#include "platform/link_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace kv {

std::string save_target(const std::string& path) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit
  std::string p = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return path;
    std::string next(buf.data(), static_cast<size_t>(n));
    if (next.front() != '/') {
      const size_t slash = p.find_last_of('/');
      if (slash != std::string::npos) next = p.substr(0, slash + 1) + next;
    }
    p = std::move(next);
  }
  return path;
}

}  // namespace kv
