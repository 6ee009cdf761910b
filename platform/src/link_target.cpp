// Following symbolic links to the file a save replaces.
#include "platform/link_target.h"

#include <errno.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "path_parts.h"

namespace kv {

namespace {

// The user the kernel checks file access for: the effective one unless
// changed by setfsuid. An invalid id (-1) changes nothing and gives it.
uid_t file_user() { return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))); }

// Whether a save follows `link` (its lstat `st`): in a sticky folder only
// the user's own link or the folder owner's. That is the kernel's rule for
// sticky folders open to all, kept in every sticky folder: in one shared by a
// group, each member may plant a link there as well.
bool followable(const std::string& link, const struct stat& st) {
  if (st.st_uid == file_user()) return true;
  struct stat dir;
  if (::stat(detail::folder_of(link).c_str(), &dir) != 0) return false;
  if ((dir.st_mode & S_ISVTX) == 0) return true;
  return st.st_uid == dir.st_uid;
}

}  // namespace

std::string save_target(const std::string& path, int* error) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit
  if (error) *error = 0;
  std::string p = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (!followable(p, st)) {
      if (error) *error = EACCES;
      return {};
    }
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
