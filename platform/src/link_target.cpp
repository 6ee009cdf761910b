// Following symbolic links to the file a save replaces.
#include "platform/link_target.h"

#include <errno.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // The names still to walk, the next first; `done` is the path walked so
  // far, with every link in it followed.
  std::vector<std::string> rest;
  auto push_names = [&](const std::string& p) {
    std::vector<std::string> names;
    for (size_t at = 0; at <= p.size();) {
      const size_t slash = std::min(p.find('/', at), p.size());
      if (slash > at && p.compare(at, slash - at, ".") != 0) names.push_back(p.substr(at, slash - at));
      at = slash + 1;
    }
    rest.insert(rest.end(), names.rbegin(), names.rend());
  };
  push_names(path);
  std::string done = !path.empty() && path.front() == '/' ? "/" : "";
  auto joined = [&](const std::string& name) {
    std::string p = done;
    if (!p.empty() && p.back() != '/') p += '/';
    p.append(name);
    return p;
  };
  int links = 0;
  while (!rest.empty()) {
    const std::string at = joined(rest.back());
    rest.pop_back();
    struct stat st;
    const bool there = ::lstat(at.c_str(), &st) == 0;
    if (!there || !S_ISLNK(st.st_mode)) {
      done = at;
      if (!there) break;  // what follows a missing name is taken as it stands
      continue;
    }
    if (!followable(at, st)) {
      if (error) *error = EACCES;
      return {};
    }
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size() || ++links > kMaxLinks) return path;
    const std::string next(buf.data(), static_cast<size_t>(n));
    if (next.front() == '/') done.assign(1, '/');
    push_names(next);
  }
  if (links == 0) return path;  // spelt as the caller spelt it
  while (!rest.empty()) {
    done = joined(rest.back());
    rest.pop_back();
  }
  if (path.back() == '/' && done.back() != '/') done += '/';
  return done.empty() ? "." : done;
}

}  // namespace kv
