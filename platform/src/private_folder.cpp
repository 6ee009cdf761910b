// The private per-user folder. Where it lies depends only on this user's
// environment and on folders only this user can change, so every process of
// the user finds the same one whatever others create or remove meanwhile.
#include "platform/private_folder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/settings.h"

namespace kv::private_folder {

namespace {

std::string with_slash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::optional<std::string> absolute_setting(const char* name) {
  auto v = settings::get(name);
  if (v && !v->empty() && (*v)[0] == '/') return v;
  return std::nullopt;
}

// A folder of this user that no one else may write into (its group may
// only when that is the user's own group).
bool users_own(const std::string& dir) {
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & S_IWOTH) == 0 && ((st.st_mode & S_IWGRP) == 0 || st.st_gid == ::getgid());
}

// The base folder the private folder goes into, and the private folder's name
// there: the runtime folder when it is the user's own, else the cache folder
// ($XDG_CACHE_HOME, else ~/.cache; made 0700 when missing and `create`).
std::optional<std::string> choose(bool create) {
  if (auto runtime = absolute_setting("XDG_RUNTIME_DIR"); runtime && users_own(*runtime))
    return with_slash(*runtime) + "kestravon";
  std::optional<std::string> cache = absolute_setting("XDG_CACHE_HOME");
  if (!cache) {
    auto home = absolute_setting("HOME");
    if (!home) return std::nullopt;
    cache = with_slash(*home) + ".cache";
  }
  if (create) ::mkdir(cache->c_str(), 0700);
  if (!users_own(*cache)) return std::nullopt;
  return with_slash(*cache) + "kestravon-" + std::to_string(::getuid());
}

void say_once(const std::string& what) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  std::fprintf(stderr, "kestravon: %s\n", what.c_str());
  std::fflush(stderr);
}

}  // namespace

std::optional<std::string> get(bool create) {
  const auto dir = choose(create);
  if (!dir) {
    if (create)
      say_once(
          "no private folder for this user: neither XDG_RUNTIME_DIR nor the cache folder (XDG_CACHE_HOME or "
          "~/.cache) is a folder of this user closed to others");
    return std::nullopt;
  }
  if (create && ::mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST) {
    say_once("the private folder " + *dir + " cannot be made");
    return std::nullopt;
  }
  struct stat st;
  if (::lstat(dir->c_str(), &st) != 0) return std::nullopt;  // not made yet: nothing listens there
  // Not a link, ours, mode exactly 0700 (tightened when it is ours).
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      ((st.st_mode & 07777) != 0700 && ::chmod(dir->c_str(), 0700) != 0)) {
    if (create) say_once(*dir + " is not this user's private folder");
    return std::nullopt;
  }
  return *dir + '/';
}

}  // namespace kv::private_folder
