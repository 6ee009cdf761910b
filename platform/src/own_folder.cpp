// Folders of the user's alone, by owner, mode, ACLs and the groups' members.
#include "platform/own_folder.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "acl_xattr.h"

namespace kv::own_folder {

namespace {

std::vector<char> entry_buffer() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  return std::vector<char>(size > 0 ? static_cast<size_t>(size) : 16384);
}

// True when no user but `uid` is in group `gid`: no other member is listed
// and no other account has it as its primary group. What cannot be looked up
// counts as another user.
bool only_user_in_group(gid_t gid, uid_t uid) {
  std::vector<char> buf = entry_buffer();
  group gr{}, *found = nullptr;
  int r;
  while ((r = ::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found)) == ERANGE) buf.resize(buf.size() * 2);
  if (r != 0) return false;
  if (found) {
    for (char** member = gr.gr_mem; member && *member; ++member) {
      std::vector<char> pbuf = entry_buffer();
      passwd pw{}, *p = nullptr;
      if (::getpwnam_r(*member, &pw, pbuf.data(), pbuf.size(), &p) != 0 || !p || pw.pw_uid != uid) return false;
    }
  }
  // The walk over the accounts is one per process (setpwent's position is shared).
  static std::mutex walk;
  std::lock_guard<std::mutex> lock(walk);
  std::vector<char> pbuf(1 << 16);
  bool alone = true;
  ::setpwent();
  for (;;) {
    passwd pw{}, *p = nullptr;
    r = ::getpwent_r(&pw, pbuf.data(), pbuf.size(), &p);
    if (r == ERANGE) alone = false;  // an entry too big to read: it may be another member
    if (r != 0 || !p || !alone) break;
    if (pw.pw_gid == gid && pw.pw_uid != uid) alone = false;
  }
  ::endpwent();
  return alone;
}

using detail::AclEntry;
using detail::kGroup;
using detail::kGroupObj;
using detail::kMask;
using detail::kOther;
using detail::kUser;
constexpr uint16_t kWrite = 2;

// Where the ACLs of what is looked at are read: the descriptor, else the
// name (the link itself unless `follow`).
struct Looked {
  int fd;
  const char* path;
  bool follow;
};

// The entries of the ACL `name` (system.posix_acl_access or _default); none
// when there is no such ACL (or the file system keeps none: the mode's bits
// hold). nullopt with errno set when it cannot be read, EACCES for a form not
// known: it may grant anything.
std::optional<std::vector<AclEntry>> acl_of(const Looked& at, const char* name) {
  auto get = [&](void* buf, size_t size) {
    return at.fd >= 0   ? ::fgetxattr(at.fd, name, buf, size)
           : at.follow ? ::getxattr(at.path, name, buf, size)
                       : ::lgetxattr(at.path, name, buf, size);
  };
  std::string bytes;
  if (!detail::read_acl(get, &bytes)) return std::nullopt;
  auto entries = detail::acl_entries(bytes);
  if (!entries) errno = EACCES;
  return entries;
}

// Whether `entries` let no one but the owner write: no named user but the
// owner himself, no group with another user in it (the owning group only when
// it is the user's primary group, as without an ACL), and not others; named
// entries and the owning group's count through the mask.
bool none_else_writes(const std::vector<AclEntry>& entries, const struct stat& st) {
  uint16_t mask = 7;
  for (const AclEntry& e : entries)
    if (e.tag == kMask) mask = e.perm;
  for (const AclEntry& e : entries) {
    const bool writes = (e.perm & (e.tag == kOther ? 7 : mask) & kWrite) != 0;
    if (!writes) continue;
    if ((e.tag == kUser && e.id != st.st_uid) || e.tag == kOther ||
        (e.tag == kGroupObj && (st.st_gid != ::getgid() || !only_user_in_group(st.st_gid, st.st_uid))) ||
        (e.tag == kGroup && !only_user_in_group(e.id, st.st_uid)))
      return false;
  }
  return true;
}

// The one rule, on what stat gave and the ACLs: a folder (or a regular file,
// `type`) of the real user's that no one else may write into, by the mode's
// bits or by an ACL (whose mask the mode's group bits then are). A folder's
// default ACL counts too: what is made in the folder takes it in place of the
// umask, so another user it lets write could change the user's new files.
bool alone(const struct stat& st, mode_t type, const Looked& at) {
  if ((st.st_mode & S_IFMT) != type) {
    errno = type == S_IFDIR ? ENOTDIR : EINVAL;
    return false;
  }
  if (st.st_uid != ::getuid()) {
    errno = EACCES;
    return false;
  }
  auto access = acl_of(at, detail::kAccessAcl);
  if (!access) return false;
  if (access->empty()) {  // the mode's bits, as the ACL they stand for
    const auto bits = [&](int shift) { return static_cast<uint16_t>(st.st_mode >> shift & 7); };
    *access = {{kGroupObj, bits(3), 0}, {kOther, bits(0), 0}};
  }
  if (none_else_writes(*access, st)) {
    const auto made = type == S_IFDIR ? acl_of(at, detail::kDefaultAcl) : std::vector<AclEntry>{};
    if (!made) return false;
    if (none_else_writes(*made, st)) return true;
  }
  errno = EACCES;
  return false;
}

}  // namespace

bool users_alone(const std::string& dir, Link link) {
  struct stat st;
  if ((link == Link::Follow ? ::stat(dir.c_str(), &st) : ::lstat(dir.c_str(), &st)) != 0) return false;
  return alone(st, S_IFDIR, Looked{-1, dir.c_str(), link == Link::Follow});
}

bool users_alone(int dir) {
  struct stat st;
  return ::fstat(dir, &st) == 0 && alone(st, S_IFDIR, Looked{dir, nullptr, false});
}

bool users_alone_file(int file) {
  struct stat st;
  return ::fstat(file, &st) == 0 && alone(st, S_IFREG, Looked{file, nullptr, false});
}

namespace {

void say(const std::string& what) {
  std::fprintf(stderr, "kestravon: %s\n", what.c_str());
  std::fflush(stderr);
}

}  // namespace

void say_once(std::atomic<bool>& said, const std::string& what) {
  if (!said.exchange(true)) say(what);
}

bool Said::first(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  return told_.insert(what).second;
}

void say_once(Said& said, const std::string& what) {
  if (said.first(what)) say(what);
}

}  // namespace kv::own_folder
