// The private per-user folder. Where it lies follows from the user's id and
// the password database, and the folders on the way are checked to be the
// user's alone, so every process of the user finds the same one whatever
// the environment holds or others create or remove meanwhile.
#include "platform/private_folder.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/own_folder.h"
#include "platform/settings.h"

namespace kv::private_folder {

namespace {

std::string with_slash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// The folder that stands for / (tests); empty for / itself.
std::string root() {
  auto v = settings::get("KESTRAVON_PRIVATE_ROOT");
  if (!v || v->empty() || (*v)[0] != '/') return {};
  std::string r = *v;
  while (!r.empty() && r.back() == '/') r.pop_back();
  return r;
}

std::vector<char> entry_buffer() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  return std::vector<char>(size > 0 ? static_cast<size_t>(size) : 16384);
}

std::optional<passwd> user_entry(uid_t uid, std::vector<char>& buf) {
  passwd pw{}, *found = nullptr;
  int r;
  while ((r = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found)) == ERANGE) buf.resize(buf.size() * 2);
  if (r != 0 || !found) return std::nullopt;
  return pw;
}

// The home folder of `uid` in the password database.
std::optional<std::string> home_of(uid_t uid) {
  std::vector<char> buf = entry_buffer();
  const auto pw = user_entry(uid, buf);
  if (!pw || !pw->pw_dir || pw->pw_dir[0] != '/') return std::nullopt;
  return std::string(pw->pw_dir);
}

// A base folder of this user's that no one else may write into (a link
// there is followed: /run/user/<uid> or the home may be one).
bool users_own(const std::string& dir) { return own_folder::users_alone(dir, own_folder::Link::Follow); }

void say_once(const std::string& what) {
  static std::atomic<bool> said{false};
  own_folder::say_once(said, what);
}

// The private folder's path (without a trailing '/'): in the runtime folder
// when it is the user's own, else in the cache folder of the user's home
// (made 0700 when missing and `create`).
std::optional<std::string> choose(bool create) {
  const std::string r = root();
  const std::string uid = std::to_string(::getuid());
  const std::string runtime = r + "/run/user/" + uid;
  if (users_own(runtime)) return runtime + "/kestravon";
  const auto home = home_of(::getuid());
  const std::string cache = home ? r + with_slash(*home) + ".cache" : std::string();
  if (home && create) ::mkdir(cache.c_str(), 0700);
  if (!home || !users_own(cache)) {
    if (create)
      say_once("no private folder for this user: neither " + runtime + " nor " +
               (home ? cache : "a home folder's .cache") + " is a folder of this user closed to others");
    return std::nullopt;
  }
  return with_slash(cache) + "kestravon-" + uid;
}

}  // namespace

std::optional<std::string> get(bool create) {
  const auto dir = choose(create);
  if (!dir) return std::nullopt;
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

std::string abstract_name(std::string_view name) {
  std::string scope = "kestravon/" + std::to_string(::getuid()) + "/";
  if (const std::string r = root(); !r.empty()) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a: a short name for the root
    for (unsigned char c : r) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    scope += std::string(hex) + "/";
  }
  return scope + std::string(name);
}

}  // namespace kv::private_folder
