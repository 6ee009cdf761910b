// Special folders from the XDG user directories.
#include "platform/user_folders.h"

#include <errno.h>
#include <sys/stat.h>

#include <atomic>
#include <sstream>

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

namespace {

// `dir` when it is the user's alone; a missing one is no folder yet, one
// that is there but not the user's alone is refused, and so is no place.
std::optional<std::string> usable(const std::optional<std::string>& dir) {
  static std::atomic<bool> said{false};
  if (!dir) {
    own_folder::say_once(said, "no data folder: neither XDG_DATA_HOME nor HOME names one");
    errno = ENOENT;
    return std::nullopt;
  }
  if (own_folder::users_alone(*dir, own_folder::Link::Refuse)) return dir;
  if (const int e = errno; e != ENOENT) {
    own_folder::say_once(said, *dir + " is not used: it is no folder of this user's alone");
    errno = e;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> data() { return usable(data_path()); }

std::optional<std::string> make_data() {
  const std::optional<std::string> dir = data_path();
  struct stat st;
  if (dir && ::lstat(dir->c_str(), &st) != 0 && errno == ENOENT) {
    // Each missing folder from the top down; one made meanwhile counts as
    // made, and is then checked as every other.
    for (size_t slash = dir->find('/', 1);; slash = dir->find('/', slash + 1)) {
      const std::string part = dir->substr(0, slash);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
      if (slash == std::string::npos) break;
    }
  }
  return usable(dir);
}

}  // namespace kv::user_folders
