// The user lock: flock on <private folder>/<name>, and a stream socket bound
// to the user's abstract name of the lock that listens, so a later taker can
// read who holds it (SO_PEERCRED). The file stays; removing
// it would let a second holder lock a new file of the same name.
#include "platform/user_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "open_retrying.h"
#include "platform/private_folder.h"

namespace kv::user_lock {

namespace {

enum class FileLock { Held, Busy, None };

FileLock lock_file(std::string_view name, int* fd) {
  *fd = -1;
  const auto dir = private_folder::get(true);
  if (!dir) return FileLock::None;
  const std::string path = *dir + std::string(name);
  const int f = detail::open_retrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (f < 0) return FileLock::None;
  struct stat st;
  if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(f);
    return FileLock::None;
  }
  int r;
  do {
    r = ::flock(f, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    ::close(f);
    return err == EWOULDBLOCK ? FileLock::Busy : FileLock::None;
  }
  *fd = f;
  return FileLock::Held;
}

struct AbstractAddress {
  sockaddr_un addr{};
  socklen_t size = 0;
  explicit AbstractAddress(std::string_view name) {
    const std::string text = private_folder::abstract_name(name);
    addr.sun_family = AF_UNIX;
    const size_t n = std::min(text.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, text.data(), n);  // sun_path[0] == 0: the abstract namespace
    size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

int stream_socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// The name bound and listening; -1 with errno when it cannot be.
int bind_name(const AbstractAddress& a) {
  const int s = stream_socket();
  if (s < 0) return -1;
  if (::bind(s, a.get(), a.size) != 0 || ::listen(s, SOMAXCONN) != 0) {
    const int err = errno;
    ::close(s);
    errno = err;
    return -1;
  }
  return s;
}

// True when a process of this user listens on the name. Anything else (the
// name bound by another user, not listening, or a listener whose queue is
// full) cannot be told to be ours.
bool held_by_this_user(const AbstractAddress& a) {
  const int c = stream_socket();
  if (c < 0) return false;
  bool ours = false;
  int r;
  do {
    r = ::connect(c, a.get(), a.size);
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    ucred cred{};
    socklen_t len = sizeof cred;
    ours = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
  }
  ::close(c);
  return ours;
}

}  // namespace

Hold::Hold(Hold&& other) noexcept
    : file_(std::exchange(other.file_, -1)), name_(std::exchange(other.name_, -1)) {}

Hold& Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    file_ = std::exchange(other.file_, -1);
    name_ = std::exchange(other.name_, -1);
  }
  return *this;
}

void Hold::release() {
  if (file_ >= 0) ::close(file_);
  if (name_ >= 0) ::close(name_);
  file_ = name_ = -1;
}

Take try_take(std::string_view name, Hold* hold) {
  hold->release();
  if (name.empty() || name.find('/') != std::string_view::npos) return Take::Unavailable;
  int file = -1;
  switch (lock_file(name, &file)) {
    case FileLock::Busy: return Take::Busy;
    case FileLock::Held:
    case FileLock::None: break;
  }
  const AbstractAddress address(name);
  const int bound = bind_name(address);
  if (bound < 0 && errno == EADDRINUSE && held_by_this_user(address)) {
    // A holder whose folder was removed, or one without a folder.
    if (file >= 0) ::close(file);
    return Take::Busy;
  }
  if (file < 0 && bound < 0) return Take::Unavailable;
  hold->file_ = file;
  hold->name_ = bound;
  return Take::Held;
}

}  // namespace kv::user_lock
