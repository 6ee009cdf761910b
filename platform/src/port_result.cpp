// The results of the port calls, and what a user is told when a port cannot
// be used.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/serial.h"
#include "platform/text.h"

namespace kv {

namespace {

// What a failure without a system cause says.
const char* kind_text(SerialError e) {
  switch (e) {
    case SerialError::BadName: return "not a port name";
    case SerialError::BadMode: return "a mode the port does not take";
    case SerialError::NotFound: return "no such device";
    case SerialError::NotSerial: return "not a serial port";
    case SerialError::Busy: return "held by another program";
    case SerialError::Denied: return "permission denied";
    case SerialError::Gone: return "the device went away";
    case SerialError::Closed: return "the port is closed";
    default: return "failed";
  }
}

// Falls back to the uid's decimal number when the lookup finds no entry or fails.
std::string user_name(uid_t uid) {
  std::vector<char> buf(4096);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

// The group's name, and whether `user` is listed in it (its primary group
// counts too).
struct GroupInfo {
  std::string name;
  bool lists_user = false;
};

// Reads the group database as it stands now, not the process's credentials. The user counts as
// listed when named among the members or when the account's primary group is `gid`. The name falls
// back to the decimal gid.
GroupInfo group_info(gid_t gid, uid_t uid) {
  GroupInfo info{std::to_string(gid), false};
  std::vector<char> buf(1 << 16);
  group gr{};
  group* found = nullptr;
  if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found) {
    info.name = found->gr_name;
    const std::string user = user_name(uid);
    for (char** m = found->gr_mem; m && *m; ++m)
      if (user == *m) info.lists_user = true;
  }
  std::vector<char> pbuf(4096);
  passwd pw{};
  passwd* me = nullptr;
  if (getpwuid_r(uid, &pw, pbuf.data(), pbuf.size(), &me) == 0 && me && me->pw_gid == gid) info.lists_user = true;
  return info;
}

// Whether this process carries the group now.
bool in_group_now(gid_t gid) {
  if (getegid() == gid) return true;
  const int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = getgroups(n, groups.data());
  // getgroups may fill fewer than `n` entries, so only the first `got` are searched.
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Why the user may not open `device`, and what to do.
std::string denied_text(const std::string& what, const std::string& device) {
  struct stat st {};
  if (device.empty() || ::stat(device.c_str(), &st) != 0)
    return what + " may not be opened by you: ask the administrator for access.";
  const uid_t uid = geteuid();
  // Opening a port needs both read and write, so a group with only one of them is not offered as a
  // way in.
  const bool group_may = (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
  if (group_may && st.st_uid != uid && !in_group_now(st.st_gid)) {
    const GroupInfo g = group_info(st.st_gid, uid);
    if (g.lists_user)
      return what + " belongs to the group " + g.name +
             "; you joined it after logging in: log out and in again, then try once more.";
    return what + " belongs to the group " + g.name + ", which you are not in: join it with \"sudo usermod -aG " +
           g.name + " " + user_name(uid) + "\", then log out and in again.";
  }
  char mode[8];
  // The mode is written as four octal digits, for example 0660 for crw-rw----. Eight bytes hold
  // that with room to spare.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  const GroupInfo g = group_info(st.st_gid, uid);
  return what + " may not be opened by you (owner " + user_name(st.st_uid) + ", group " + g.name + ", mode " + mode +
         "): ask the administrator for access.";
}

}  // namespace

PortResult PortResult::moved(size_t count) {
  PortResult r;
  // Clamped to the largest int, so a count of 3,000,000,000 reports 2147483647.
  r.count_ = static_cast<int>(std::min<size_t>(count, 0x7FFFFFFF));
  return r;
}

PortResult PortResult::failure(SerialError error, const char* call, int system_error) {
  PortResult r;
  // A failure never carries None: it is turned into Io. A null call name becomes "".
  r.error_ = error == SerialError::None ? SerialError::Io : error;
  r.call_ = call ? call : "";
  r.system_error_ = system_error;
  return r;
}

// Returns *this so the port's name and device can be chained onto moved or failure. describe uses
// them in its wording.
PortResult& PortResult::on(std::string port, std::string device) {
  port_ = std::move(port);
  device_ = std::move(device);
  return *this;
}

std::string PortResult::message() const {
  if (ok()) return {};
  // Reads "call: reason". The system's text is used when an errno was kept, else the kind's own
  // text; for example, a Busy failure of "open" with no errno gives "open: held by another
  // program".
  return std::string(call_) + ": " + (system_error_ != 0 ? text::system_reason(system_error_) : kind_text(error_));
}

std::string PortResult::describe() const {
  // A port that is not there needs no more words than the caller's own.
  if (ok() || error_ == SerialError::NotFound || error_ == SerialError::BadName) return {};
  // `what` becomes, for example, "COM3 (/dev/ttyS2)", or just "The port" when neither name was
  // given.
  const std::string port = port_.empty() ? std::string("The port") : port_;
  const std::string what = device_.empty() ? port : port + " (" + device_ + ")";
  switch (error_) {
    case SerialError::BadMode: return what + " does not take these line settings (" + message() + ").";
    case SerialError::Busy: return what + " is in use by another program: close it, or choose another port.";
    case SerialError::Denied: return denied_text(what, device_);
    case SerialError::NotSerial: return what + " is not a serial port.";
    case SerialError::Gone: return what + " went away: the scanner was unplugged or switched off.";
    case SerialError::Closed: return what + " was closed.";
    default: return what + " cannot be used (" + message() + ").";
  }
}

// Keeps only the first failure, and a Closed result is never kept. Once a failure is held, later
// ones are dropped until set puts an ok result back.
void PortFailureNote::note(const PortResult& r) {
  if (r.ok() || r.error() == SerialError::Closed) return;
  std::lock_guard<std::mutex> lock(lock_);
  if (first_.ok()) first_ = r;
}

// Returned as a copy taken under the lock, so a concurrent note cannot change it while it is read.
PortResult PortFailureNote::first() const {
  std::lock_guard<std::mutex> lock(lock_);
  return first_;
}

void PortFailureNote::set(const PortResult& r) {
  std::lock_guard<std::mutex> lock(lock_);
  // Replaces whatever is held, ok or failed, with no check.
  first_ = r;
}

}  // namespace kv
