// Special folders from the XDG user directories.
#include "platform/user_folders.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <utility>

#include "open_regular.h"
#include "open_retrying.h"
#include "platform/ini.h"
#include "platform/named_file.h"
#include "platform/own_folder.h"
#include "platform/settings.h"

namespace kv::user_folders {

namespace {

bool is_dir(const std::string& p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string trim_slash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The last XDG_DOCUMENTS_DIR of user-dirs.dirs ($XDG_CONFIG_HOME, default
// ~/.config): a quoted absolute path, "$HOME" at its start standing for the
// home folder.
std::optional<std::string> from_user_dirs(const std::string& home) {
  std::string config = settings::get_or("XDG_CONFIG_HOME", "");
  if (config.empty() || config[0] != '/') config = home + "/.config";
  // A settings file of the desktop, as short as the suite's own.
  std::istringstream in(named_file::read_all(config + "/user-dirs.dirs", ini::kMaxFileSize).value_or(""));
  std::string line;
  std::optional<std::string> found;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string v = line.substr(start + key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.compare(0, 5, "$HOME") == 0) v = home + v.substr(5);
    if (!v.empty() && v[0] == '/') found = trim_slash(v);
  }
  return found;
}

}  // namespace

std::optional<std::string> home() {
  const std::string h = trim_slash(settings::get_or("HOME", ""));
  if (h.empty() || !is_dir(h)) return std::nullopt;
  return h;
}

std::optional<std::string> documents() {
  const std::string home = trim_slash(settings::get_or("HOME", ""));
  if (auto p = from_user_dirs(home)) return p;
  if (!home.empty() && is_dir(home + "/Documents")) return home + "/Documents";
  return std::nullopt;
}

std::optional<std::string> data_path() {
  std::string base = trim_slash(settings::get_or("XDG_DATA_HOME", ""));
  if (base.empty() || base[0] != '/') {
    const std::string home = trim_slash(settings::get_or("HOME", ""));
    if (home.empty() || home[0] != '/' || home == "/") return std::nullopt;
    base = home + "/.local/share";
  }
  return (base == "/" ? std::string() : base) + "/ZEVO";
}

DataFolder& DataFolder::operator=(DataFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

DataFolder::~DataFolder() {
  if (fd_ >= 0) ::close(fd_);
}

int DataFolder::open_read(const char* name, uint64_t max_size) const {
  // Each refused file once, however often it is looked at (every look opens
  // the folder anew, so a folder's object cannot keep it). Never destroyed: a
  // look at exit still finds it.
  static own_folder::Said& said = *new own_folder::Said;
  const int fd = named_file::open_read_at(fd_, name, max_size);
  if (fd < 0 || own_folder::users_alone_file(fd)) return fd;
  const int e = errno;
  ::close(fd);
  own_folder::say_once(said, path_ + "/" + name + " is not used: it is no file of this user's alone");
  errno = e;
  return -1;
}

std::FILE* DataFolder::fopen_read(const char* name, uint64_t max_size) const {
  return detail::read_stream(open_read(name, max_size));
}

namespace {

// `dir` opened, when it is the user's alone; a missing one is no folder yet,
// one that is there but not the user's alone is refused, and so is no place.
// The check is made on the folder opened, which every use then goes through:
// what is renamed to the name meanwhile is not the folder used.
std::optional<DataFolder> usable(const std::optional<std::string>& dir) {
  static std::atomic<bool> said{false};
  if (!dir) {
    own_folder::say_once(said, "no data folder: neither XDG_DATA_HOME nor HOME names one");
    errno = ENOENT;
    return std::nullopt;
  }
  const int fd = detail::open_retrying(dir->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int e = errno;
  if (fd >= 0) {
    if (own_folder::users_alone(fd)) return DataFolder(fd, *dir);
    e = errno;
    ::close(fd);
  } else if (e == ELOOP) {
    e = ENOTDIR;  // a link is no folder of the user's
  }
  if (e != ENOENT) own_folder::say_once(said, *dir + " is not used: it is no folder of this user's alone");
  errno = e;
  return std::nullopt;
}

}  // namespace

std::optional<DataFolder> open_data() { return usable(data_path()); }

std::optional<DataFolder> make_data() {
  const std::optional<std::string> dir = data_path();
  std::optional<DataFolder> found = usable(dir);
  if (found || errno != ENOENT || !dir) return found;
  // Each missing folder from the top down; one made meanwhile counts as
  // made, and is then opened and checked as every other.
  for (size_t slash = dir->find('/', 1);; slash = dir->find('/', slash + 1)) {
    const std::string part = dir->substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (slash == std::string::npos) break;
  }
  return usable(dir);
}

}  // namespace kv::user_folders
