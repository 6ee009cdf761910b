// Folders of the user's alone, by owner, mode and the group's members.
#include "platform/own_folder.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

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

// The one rule, on what stat gave: a folder of the real user's that no one
// else may write into.
bool alone(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  if (st.st_uid == ::getuid() && (st.st_mode & S_IWOTH) == 0 &&
      ((st.st_mode & S_IWGRP) == 0 || (st.st_gid == ::getgid() && only_user_in_group(st.st_gid, st.st_uid))))
    return true;
  errno = EACCES;
  return false;
}

}  // namespace

bool users_alone(const std::string& dir, Link link) {
  struct stat st;
  if ((link == Link::Follow ? ::stat(dir.c_str(), &st) : ::lstat(dir.c_str(), &st)) != 0) return false;
  return alone(st);
}

bool users_alone(int dir) {
  struct stat st;
  return ::fstat(dir, &st) == 0 && alone(st);
}

void say_once(std::atomic<bool>& said, const std::string& what) {
  if (said.exchange(true)) return;
  std::fprintf(stderr, "kestravon: %s\n", what.c_str());
  std::fflush(stderr);
}

}  // namespace kv::own_folder
