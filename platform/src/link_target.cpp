// The walk to the place a save writes, and the file it replaces.
#include "platform/link_target.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "open_retrying.h"
#include "save_walk.h"

namespace kv {

namespace detail {

namespace {

constexpr int kMaxLinks = 40;  // the kernel's own limit

// The user the kernel checks file access for: the effective one unless
// changed by setfsuid. An invalid id (-1) changes nothing and gives it.
uid_t file_user() { return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))); }

// Whether a save follows a link (its status `st`) met in the open folder
// `dir`: in a sticky folder only the user's own link or the folder owner's.
// That is the kernel's rule for sticky folders open to all, kept in every
// sticky folder: in one shared by a group, each member may plant a link there
// as well.
bool followable(int dir, const struct stat& st) {
  if (st.st_uid == file_user()) return true;
  struct stat folder;
  if (::fstat(dir, &folder) != 0) return false;
  if ((folder.st_mode & S_ISVTX) == 0) return true;
  return st.st_uid == folder.st_uid;
}

// A name still to walk; `slash`: a '/' followed it, so it must name a folder.
struct Name {
  std::string name;
  bool slash = false;
};

// Puts the names of `p` on `rest`, its first name last (the next walked).
void push_names(std::vector<Name>& rest, const std::string& p) {
  std::vector<Name> names;
  for (size_t at = 0; at <= p.size();) {
    const size_t slash = std::min(p.find('/', at), p.size());
    if (slash > at) names.push_back({p.substr(at, slash - at), false});
    at = slash + 1;
  }
  if (!names.empty() && p.back() == '/') names.back().slash = true;
  rest.insert(rest.end(), names.rbegin(), names.rend());
}

}  // namespace

SavePlace::~SavePlace() {
  if (folder_ >= 0) ::close(folder_);
}

int walk_to_save(const std::string& path, bool follow_last, SavePlace* out) {
  if (out->folder_ >= 0) ::close(out->folder_);
  out->folder_ = -1;
  out->name_.clear();
  out->path_ = path;
  out->refused_ = false;
  if (path.empty()) return ENOENT;
  std::vector<Name> rest;
  push_names(rest, path);
  const bool absolute = path.front() == '/';
  // The path walked so far, with every link in it followed.
  std::string done = absolute ? "/" : "";
  auto joined = [&](const std::string& name) {
    if (name == ".") return;
    if (!done.empty() && done.back() != '/') done += '/';
    done += name;
  };
  int links = 0;
  bool folder_named = false;  // the path ends in a name followed by '/'
  // The path as far as it was walked, the rest as it stands.
  auto stop = [&](int err) {
    if (links == 0) return err;  // spelt as the caller spelt it
    while (!rest.empty()) {
      folder_named = rest.back().slash;
      joined(rest.back().name);
      rest.pop_back();
    }
    if (folder_named && done.back() != '/') done += '/';
    out->path_ = done.empty() ? "." : done;
    return err;
  };
  Closing dir;
  dir.fd = open_retrying(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir.fd < 0) return stop(errno);
  while (!rest.empty()) {
    const Name at = std::move(rest.back());
    rest.pop_back();
    const bool last = rest.empty();
    if (at.name == ".") {
      if (last) return stop(EISDIR);
      continue;
    }
    // A file is never made at a name followed by '/', whatever is there.
    if (last && at.slash) {
      rest.push_back(at);
      return stop(EISDIR);
    }
    bool made = last && !follow_last && at.name != "..";
    Closing next;
    struct stat st;
    if (!made) {
      // A folder on the way is opened as one, which crosses into what is
      // mounted there (an automount too); a link is then looked at as such.
      constexpr int kFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
      next.fd = last ? -1 : openat_retrying(dir.fd, at.name.c_str(), kFlags | O_DIRECTORY);
      if (next.fd < 0 && (last || errno == ENOTDIR)) next.fd = openat_retrying(dir.fd, at.name.c_str(), kFlags);
      if (next.fd < 0 && errno == ENOENT && last) {
        made = true;  // a new file
      } else if (next.fd < 0 || ::fstat(next.fd, &st) != 0) {
        const int err = errno;
        rest.push_back(at);
        return stop(err);
      }
    }
    if (made) {
      joined(at.name);
      out->name_ = at.name;
      out->folder_ = std::exchange(dir.fd, -1);
      if (links > 0) out->path_ = done;
      return 0;
    }
    if (S_ISLNK(st.st_mode)) {
      if (!followable(dir.fd, st)) {
        out->refused_ = true;
        return stop(EACCES);
      }
      char body[PATH_MAX];
      const ssize_t n = ::readlinkat(next.fd, "", body, sizeof body);
      if (n < 0 || static_cast<size_t>(n) >= sizeof body) {
        const int err = n < 0 ? errno : ENAMETOOLONG;
        rest.push_back(at);
        return stop(err);
      }
      if (++links > kMaxLinks) return ELOOP;
      if (n == 0) return stop(ENOENT);
      if (body[0] == '/') {
        dir.reset(open_retrying("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (dir.fd < 0) return stop(errno);
        done.assign(1, '/');
      }
      push_names(rest, std::string(body, static_cast<size_t>(n)));
      continue;
    }
    joined(at.name);
    if (S_ISDIR(st.st_mode)) {
      if (last) return stop(EISDIR);
      dir.reset(std::exchange(next.fd, -1));
      continue;
    }
    if (!last) return stop(ENOTDIR);
    out->name_ = at.name;
    out->folder_ = std::exchange(dir.fd, -1);
    if (links > 0) out->path_ = done;
    return 0;
  }
  // A link that names a folder alone ("/", "."), or a path that does.
  return stop(EISDIR);
}

std::string path_of_folder(int dir) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf || buf[0] != '/') return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace detail

std::string save_target(const std::string& path, int* error) {
  if (error) *error = 0;
  detail::SavePlace place;
  const int err = detail::walk_to_save(path, true, &place);
  if (place.refused()) {
    if (error) *error = err;
    return {};
  }
  return err == ELOOP ? path : place.path();
}

}  // namespace kv
