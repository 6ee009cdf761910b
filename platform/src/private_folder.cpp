// The private per-user folder, checked with lstat: a link or a folder of
// another user in its place is never used.
#include "platform/private_folder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/settings.h"

namespace kv::private_folder {

namespace {

enum class State { Private, Missing, Foreign };

// A folder we own, not a link, mode exactly 0700 (tightened when we own it).
State check(const std::string& dir, bool create) {
  if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return State::Foreign;
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return errno == ENOENT ? State::Missing : State::Foreign;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return State::Foreign;
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return State::Foreign;
  return State::Private;
}

std::string with_slash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::optional<std::string> absolute_setting(const char* name) {
  auto v = settings::get(name);
  if (v && !v->empty() && (*v)[0] == '/') return v;
  return std::nullopt;
}

std::optional<std::string> runtime_folder(bool create) {
  auto runtime = absolute_setting("XDG_RUNTIME_DIR");
  if (!runtime) return std::nullopt;
  struct stat st;
  if (::stat(runtime->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::nullopt;
  const std::string dir = with_slash(*runtime) + "kestravon";
  if (check(dir, create) == State::Private) return dir + '/';
  return std::nullopt;
}

// Under the user's cache; the cache folder itself is made (0700) when missing.
std::optional<std::string> cache_folder(bool create) {
  std::optional<std::string> cache = absolute_setting("XDG_CACHE_HOME");
  if (!cache) {
    auto home = absolute_setting("HOME");
    if (!home) return std::nullopt;
    cache = with_slash(*home) + ".cache";
  }
  if (create && ::mkdir(cache->c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  const std::string dir = with_slash(*cache) + "kestravon-" + std::to_string(::getuid());
  if (check(dir, create) == State::Private) return dir + '/';
  return std::nullopt;
}

void say_once(const std::string& taken, const std::optional<std::string>& used) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  if (used)
    std::fprintf(stderr, "kestravon: %s is not this user's private folder; using %s instead\n", taken.c_str(),
                 used->c_str());
  else
    std::fprintf(stderr, "kestravon: %s is not this user's private folder and the cache folder is not usable\n",
                 taken.c_str());
  std::fflush(stderr);
}

}  // namespace

std::optional<std::string> get(bool create) {
  if (auto dir = runtime_folder(create)) return dir;
  const std::string tmp = "/tmp/kestravon-" + std::to_string(::getuid());
  switch (check(tmp, create)) {
    case State::Private:
      return tmp + '/';
    case State::Missing:
      return std::nullopt;
    case State::Foreign:
      break;
  }
  auto dir = cache_folder(create);
  if (dir || create) say_once(tmp, dir);  // a sender finding nothing has nothing to say
  return dir;
}

}  // namespace kv::private_folder
