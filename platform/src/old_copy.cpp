// Where the old copy of a file rewritten in place goes, and finding one that
// an interrupted save left; see platform/replace_file.h.
#include "old_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "open_retrying.h"
#include "platform/own_folder.h"
#include "platform/replace_file.h"
#include "platform/user_folders.h"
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

}  // namespace detail::old_copy

namespace replace_file {

namespace {

// Whether the copy `name` in the folder `dir` is there, left behind: not
// one a save still running holds locked. One that cannot be looked into
// counts as left behind.
bool left_behind(int dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const int fd = detail::openat_retrying(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool running = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return !running;
}

}  // namespace

std::vector<KeptCopy> kept_copies(const std::string& path) {
  std::vector<KeptCopy> found;
  auto add = [&](int dir, const std::string& name, const std::string& shown, bool in_data_folder) {
    struct stat st;
    if (!left_behind(dir, name) || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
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
  if (const std::string beside = detail::old_copy::beside_name(name); !beside.empty())
    add(place.folder(), beside, target.substr(0, target.size() - name.size()) + beside, false);
  const std::string folder = detail::path_of_folder(place.folder());
  if (folder.empty()) return found;
  std::string copies;
  const detail::Closing dir{detail::old_copy::copies_folder(false, &copies)};
  if (dir.fd < 0) return found;
  const std::string kept = detail::old_copy::kept_name(folder, name);
  add(dir.fd, kept, copies + "/" + kept, true);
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
