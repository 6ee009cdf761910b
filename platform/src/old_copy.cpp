// Where the old copy of a file rewritten in place goes, and finding one that
// an interrupted save left; see platform/replace_file.h.
#include "old_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "acl_xattr.h"
#include "open_retrying.h"
#include "platform/own_folder.h"
#include "platform/replace_file.h"
#include "platform/user_folders.h"
#include "save_turn.h"
#include "save_walk.h"

namespace kv {

namespace detail::old_copy {

namespace {

constexpr char kSuffix[] = ".old~";
constexpr char kCopiesFolder[] = "old-copies";
constexpr size_t kNameKept = 200;  // room for the key and the suffix within a name

// FNV-1a: the same key for the same path in every version of the suite, so
// a later save still finds what an earlier one left.
std::string key_of(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// The groups of `user`: this process's where it is the process's own user,
// else those the user database lists (none for a user it does not know).
std::vector<gid_t> groups_of(uid_t user) {
  std::vector<gid_t> groups;
  if (user == ::geteuid()) {
    groups.push_back(::getegid());
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return groups;
    groups.resize(1 + static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data() + 1);
    groups.resize(1 + static_cast<size_t>(std::max(got, 0)));
    return groups;
  }
  std::vector<char> buf(16384);
  struct passwd pw, *found = nullptr;
  while (::getpwuid_r(user, &pw, buf.data(), buf.size(), &found) == ERANGE) buf.resize(buf.size() * 2);
  if (!found) return groups;
  for (int n = 64;;) {
    groups.resize(static_cast<size_t>(n));
    int count = n;
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<size_t>(count));
      return groups;
    }
    if (count <= n) return {};
    n = count;
  }
}

}  // namespace

std::string beside_name(const std::string& name) {
  std::string copy = name + kSuffix;
  return copy.size() <= NAME_MAX ? copy : std::string();
}

std::string kept_name(const std::string& folder, const std::string& name) {
  const std::string whole = (folder == "/" ? std::string() : folder) + "/" + name;
  return name.substr(0, kNameKept) + "." + key_of(whole) + kSuffix;
}

int copies_folder(bool create, std::string* path) {
  const auto data = create ? user_folders::make_data() : user_folders::open_data();
  if (!data) return -1;
  if (create && ::mkdirat(data->fd(), kCopiesFolder, 0700) == 0) ::fsync(data->fd());
  const int fd = detail::openat_retrying(data->fd(), kCopiesFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!own_folder::users_alone(fd)) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  if (path) *path = data->path() + "/" + kCopiesFolder;
  return fd;
}

bool could_save(uid_t user, int file) {
  struct stat st;
  if (::fstat(file, &st) != 0) return false;
  if (user == 0 || user == st.st_uid) return true;
  std::string acl;
  if (!access_acl_of(file, &acl)) return false;
  auto entries = acl_entries(acl);
  if (!entries) return false;
  if (entries->empty()) {  // the mode's bits stand for one
    *entries = {{kGroupObj, static_cast<uint16_t>(st.st_mode >> 3 & 7), kNoAclId},
                {kOther, static_cast<uint16_t>(st.st_mode & 7), kNoAclId}};
  }
  constexpr uint16_t kWrite = 2;
  uint16_t mask = 7;
  for (const AclEntry& e : *entries)
    if (e.tag == kMask) mask = e.perm;
  // As the kernel checks access: a user named by the ACL has that entry's
  // permission; else one in any group named has what one of those gives;
  // else the others' permission.
  for (const AclEntry& e : *entries)
    if (e.tag == kUser && e.id == user) return (e.perm & mask & kWrite) != 0;
  const std::vector<gid_t> groups = groups_of(user);
  bool grouped = false;
  for (const AclEntry& e : *entries) {
    const gid_t gid = e.tag == kGroupObj ? st.st_gid : static_cast<gid_t>(e.id);
    if ((e.tag != kGroupObj && e.tag != kGroup) || std::find(groups.begin(), groups.end(), gid) == groups.end())
      continue;
    if ((e.perm & mask & kWrite) != 0) return true;
    grouped = true;
  }
  if (grouped) return false;
  for (const AclEntry& e : *entries)
    if (e.tag == kOther) return (e.perm & kWrite) != 0;
  return false;
}

}  // namespace detail::old_copy

namespace replace_file {

namespace {

// Whether the copy `name` in the folder `dir`, a regular file when looked
// at, was left behind: still a regular file (a link or anything else put
// there meanwhile is no copy), and not one a save still running holds the
// turn of saves on (save_turn.h). Whatever lock anyone else holds on it
// changes nothing. One that cannot be looked into counts as left behind.
bool left_behind(int dir, const std::string& name) {
  const int fd = detail::openat_retrying(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno != ELOOP;
  struct stat st;
  const bool copy = ::fstat(fd, &st) != 0 || S_ISREG(st.st_mode);
  const bool running = copy && detail::save_turn::held(fd);
  ::close(fd);
  return copy && !running;
}

}  // namespace

std::vector<KeptCopy> kept_copies(const std::string& path) {
  std::vector<KeptCopy> found;
  // Only a regular file is a copy. `file` (open, or -1): a file at a copy's
  // name beside it is a copy only when a save can have left it, by a user
  // who could save that file.
  auto add = [&](int dir, const std::string& name, const std::string& shown, bool in_data_folder, int file) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    if (file >= 0 && !detail::old_copy::could_save(st.st_uid, file)) return;
    if (!left_behind(dir, name)) return;
    KeptCopy copy{shown, in_data_folder, st.st_uid, std::to_string(st.st_uid)};
    std::vector<char> buf(16384);
    struct passwd pw, *user = nullptr;
    if (::getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &user) == 0 && user) copy.saver_name = user->pw_name;
    found.push_back(std::move(copy));
  };
  // Found as a save finds the file.
  detail::SavePlace place;
  if (detail::walk_to_save(path, true, &place) != 0) return found;
  const std::string& target = place.path();
  const std::string& name = place.name();
  // Beside the file, spelt as the user spelt its folder.
  const detail::Closing file{detail::openat_retrying(place.folder(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
  if (const std::string beside = detail::old_copy::beside_name(name); !beside.empty() && file.fd >= 0)
    add(place.folder(), beside, target.substr(0, target.size() - name.size()) + beside, false, file.fd);
  const std::string folder = detail::path_of_folder(place.folder());
  if (folder.empty()) return found;
  std::string copies;
  const detail::Closing dir{detail::old_copy::copies_folder(false, &copies)};
  if (dir.fd < 0) return found;
  const std::string kept = detail::old_copy::kept_name(folder, name);
  add(dir.fd, kept, copies + "/" + kept, true, -1);
  return found;
}

std::vector<std::string> old_copies(const std::string& path) {
  std::vector<std::string> paths;
  for (KeptCopy& copy : kept_copies(path)) paths.push_back(std::move(copy.path));
  return paths;
}

std::string old_copy_note(const std::string& path, Told when) {
  const std::vector<KeptCopy> copies = kept_copies(path);
  if (copies.empty()) return {};
  std::string where;
  for (const KeptCopy& copy : copies) {
    where += (where.empty() ? "" : " and ") + copy.path;
    // Only its saver can reach it there: say whose it is.
    if (copy.in_data_folder) where += ", in " + copy.saver_name + "'s data folder";
  }
  if (when == Told::Saved)
    return "The file is saved. An earlier save of it was interrupted; the content the file had before that save "
           "is still kept in " +
           where + ".";
  return "A save of this file was interrupted, and the file may hold part of it. Its whole old content is kept in " +
         where + ".";
}

std::string failure_note(const std::string& path, int error) {
  std::string note;
  auto line = [&](const std::string& text) {
    if (text.empty()) return;
    if (!note.empty()) note += '\n';
    note += text;
  };
  if (error == EBUSY) line("Another save of this file is under way; try again when it is done.");
  if (error == EAGAIN) line("Another save replaced the file meanwhile; try again.");
  const std::string copy = old_copy_note(path);
  line(copy);
  if (!copy.empty() && error == EEXIST) line("Move that copy elsewhere to save again.");
  return note;
}

}  // namespace replace_file

}  // namespace kv
