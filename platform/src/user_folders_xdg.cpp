// Special folders from the XDG user directories.
#include "platform/user_folders.h"

#include <sys/stat.h>

#include <fstream>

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

// A value of user-dirs.dirs: "$HOME/x" or "/abs/x", quoted, '\' escaping.
std::optional<std::string> expand(std::string_view v, const std::string& home) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  std::string out;
  if (v.substr(0, 5) == "$HOME") {
    if (home.empty()) return std::nullopt;
    out = home;
    v.remove_prefix(5);
  } else if (v.empty() || v.front() != '/') {
    return std::nullopt;
  }
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out += v[i];
  }
  return trim_slash(out);
}

std::optional<std::string> from_user_dirs(const std::string& home) {
  std::string config = settings::get_or("XDG_CONFIG_HOME", "");
  if (config.empty() || config[0] != '/') {
    if (home.empty()) return std::nullopt;
    config = home + "/.config";
  }
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  std::optional<std::string> found;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string_view v(line);
    v.remove_prefix(start + key.size());
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
    found = expand(v, home);  // the last assignment holds, as in a shell
  }
  return found;
}

}  // namespace

std::optional<std::string> documents() {
  const std::string home = trim_slash(settings::get_or("HOME", ""));
  if (auto env = settings::get("XDG_DOCUMENTS_DIR"); env && !env->empty()) {
    if (auto p = expand(*env, home)) return p;
  }
  if (auto p = from_user_dirs(home)) {
    // The home folder itself means "not set" for user-dirs.
    if (*p != home) return p;
  }
  if (!home.empty() && is_dir(home + "/Documents")) return home + "/Documents";
  return std::nullopt;
}

}  // namespace kv::user_folders
