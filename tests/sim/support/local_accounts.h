// Accounts for the tests' other users, so that what the user database says
// of them (their groups, their names) is what the test gives them: for the
// scope, this thread and the processes it starts see /etc/passwd and
// /etc/group as the system's with those users and groups added, in a mount
// namespace of their own. Nothing outside the test sees them. Needs root (as
// in CI), as switching to those users does.
#pragma once
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace kv::test {

class LocalAccounts {
 public:
  struct User {
    uid_t uid;  // its primary group has the same number
    std::vector<gid_t> groups;  // the other groups it is a member of
  };

  explicit LocalAccounts(const std::vector<User>& users) {
    std::ostringstream passwd, group;
    passwd << std::ifstream("/etc/passwd").rdbuf();
    group << std::ifstream("/etc/group").rdbuf();
    std::vector<std::pair<gid_t, std::string>> groups;
    auto member = [&](gid_t gid, const std::string& name) {
      for (auto& g : groups)
        if (g.first == gid) {
          g.second += (g.second.empty() ? "" : ",") + name;
          return;
        }
      groups.push_back({gid, name});
    };
    for (const User& u : users) {
      const std::string name = name_of(u.uid);
      passwd << name << ":x:" << u.uid << ":" << u.uid << "::/nonexistent:/usr/sbin/nologin\n";
      member(u.uid, "");
      for (gid_t g : u.groups) member(g, name);
    }
    for (const auto& [gid, members] : groups) group << name_of(gid) << ":x:" << gid << ":" << members << "\n";
    const std::filesystem::path p = files_.path() / "passwd", g = files_.path() / "group";
    std::ofstream(p) << passwd.str();
    std::ofstream(g) << group.str();
    saved_ = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    unshared_ = saved_ >= 0 && ::unshare(CLONE_NEWNS) == 0;
    ok_ = unshared_ && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
          ::mount(p.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
          ::mount(g.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) == 0;
  }
  ~LocalAccounts() {
    if (unshared_) {
      // Out of sight first, should the thread not be let back.
      ::umount2("/etc/group", MNT_DETACH);
      ::umount2("/etc/passwd", MNT_DETACH);
      ::setns(saved_, CLONE_NEWNS);
    }
    if (saved_ >= 0) ::close(saved_);
  }
  LocalAccounts(const LocalAccounts&) = delete;
  LocalAccounts& operator=(const LocalAccounts&) = delete;

  bool ok() const { return ok_; }
  // The login name of `uid` (and of its group).
  static std::string name_of(uid_t uid) { return "kvtest" + std::to_string(uid); }

 private:
  TempDir files_{"kv-accounts-"};
  int saved_ = -1;  // the namespace the thread came from
  bool unshared_ = false;
  bool ok_ = false;
};

}  // namespace kv::test
