// Opening regular files only, without blocking on anything else, and the
// question before a file the user did not name is replaced.
#include "platform/named_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "open_regular.h"
#include "open_retrying.h"
#include "path_parts.h"
#include "platform/clock.h"
#include "save_walk.h"

namespace kv {

namespace detail {

namespace {

// The kernel's lease-break time as it stands by default
// (/proc/sys/fs/lease-break-time, which is not there when /proc is not):
// after it the kernel takes the lease from a holder that keeps it.
constexpr uint64_t kLeaseBreakMs = 45000;
// How often the open is tried again meanwhile.
constexpr uint32_t kLeaseRetryMs = 20;

// `fd`, opened with O_NONBLOCK (or blocking), when it is a regular file of
// at most `max_size` bytes: handed back blocking again, its status in *st.
// Else closed, and -1 with errno set as open_regular sets it.
int regular_only(int fd, uint64_t max_size, struct stat* st) {
  if (fd < 0) return -1;
  int err = 0;
  if (::fstat(fd, st) != 0)
    err = errno;
  else if (S_ISDIR(st->st_mode))
    err = EISDIR;
  else if (!S_ISREG(st->st_mode))
    err = EINVAL;
  else if (static_cast<uint64_t>(st->st_size) > max_size)
    err = EFBIG;
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    err = errno;
  if (err) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

int open_regular_at(int dir, const char* path, int extra_flags, uint64_t max_size, struct stat* st) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  return regular_only(open_named_at(dir, path, O_RDONLY | O_CLOEXEC | extra_flags), max_size, st);
}

int open_regular(const char* path, int extra_flags, uint64_t max_size, struct stat* st) {
  return open_regular_at(AT_FDCWD, path, extra_flags, max_size, st);
}

int open_named_at(int dir, const char* name, int flags, mode_t mode) {
  const int fd = openat_retrying(dir, name, flags | O_NONBLOCK, mode);
  if (fd >= 0 || errno != EWOULDBLOCK) return fd;
  // The very file found, by its own descriptor, a link followed only where
  // the caller follows one: a fifo swapped in at the name now is never
  // opened blocking. It stands, so nothing is created.
  const Closing found{openat_retrying(dir, name, O_PATH | (flags & O_NOFOLLOW) | O_CLOEXEC)};
  struct stat st;
  if (found.fd < 0 || ::fstat(found.fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  const std::string again = "/proc/self/fd/" + std::to_string(found.fd);
  const int reopened = open_retrying(again.c_str(), (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK)) | O_CLOEXEC);
  if (reopened >= 0 || (errno != ENOENT && errno != ENOTDIR)) return reopened;
  // The file stands (its descriptor holds it), so only a missing /proc (a
  // mount namespace without it) fails so: the non-blocking open is made
  // again by name, as the first was, until the holder lets go or the
  // kernel's break time is past. A file still held then is said to be held
  // (EWOULDBLOCK), never to be missing.
  const uint64_t until = kv::clock::now_ms() + kLeaseBreakMs;
  for (;;) {
    const bool stopped = !kv::clock::sleep(kLeaseRetryMs);
    const int fd_now = openat_retrying(dir, name, flags | O_NONBLOCK, mode);
    if (fd_now >= 0 || errno != EWOULDBLOCK || stopped || kv::clock::now_ms() >= until) return fd_now;
  }
}

std::FILE* read_stream(int fd) {
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

bool read_rest(int fd, std::string& out, uint64_t max_size) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (static_cast<uint64_t>(n) > max_size - out.size()) {
      errno = EFBIG;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace detail

namespace named_file {

int open_read(const char* path, uint64_t max_size) {
  struct stat st;
  return detail::open_regular(path, 0, max_size, &st);
}

std::FILE* fopen_read(const char* path, uint64_t max_size) {
  return detail::read_stream(open_read(path, max_size));
}

int open_read_at(int folder, const char* name, uint64_t max_size) {
  struct stat st;
  return detail::open_regular_at(folder, name, O_NOFOLLOW, max_size, &st);
}

std::FILE* fopen_read_at(int folder, const char* name, uint64_t max_size) {
  return detail::read_stream(open_read_at(folder, name, max_size));
}

std::optional<std::string> read_all(const std::string& path, uint64_t max_size) {
  struct stat st;
  const int fd = detail::open_regular(path.c_str(), 0, max_size, &st);
  if (fd < 0) return std::nullopt;
  std::string out;
  bool read = false;
  try {
    read = detail::read_rest(fd, out, max_size);
  } catch (...) {
    ::close(fd);  // a caller that lives past running out of memory keeps no descriptor
    throw;
  }
  const int err = errno;
  ::close(fd);
  if (!read) {
    errno = err;
    return std::nullopt;
  }
  return out;
}

int open_append(const char* path) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  // Walked as a save walks it: the file is made or opened in the folder
  // whose path was checked.
  detail::SavePlace place;
  if (const int err = detail::walk_to_save(path, true, &place)) {
    errno = err;
    return -1;
  }
  // O_NOFOLLOW: no link put at the name after the walk is followed.
  // O_NOCTTY: a terminal at the name does not become the program's.
  struct stat st;
  return detail::regular_only(
      detail::open_named_at(place.folder(), place.name().c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666),
      kAnySize, &st);
}

HeldFile::HeldFile(const char* path) {
  if (!path || !*path) {
    error_ = ENOENT;
    return;
  }
  // Non-blocking, and never tried again: a lease being broken fails the open
  // at once (EWOULDBLOCK), as a fifo or a device is refused at once.
  struct stat st;
  fd_ = detail::regular_only(detail::open_retrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK), kAnySize, &st);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  name_ = "/proc/self/fd/" + std::to_string(fd_);
  struct stat there;
  if (::stat(name_.c_str(), &there) != 0 || there.st_dev != st.st_dev || there.st_ino != st.st_ino) name_ = path;
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string replace_question(const std::string& chosen, const std::string& written) {
  if (written.empty() || written == chosen) return {};
  struct stat there, asked;
  if (::lstat(written.c_str(), &there) != 0) return {};
  if (::lstat(chosen.c_str(), &asked) == 0 && asked.st_dev == there.st_dev && asked.st_ino == there.st_ino) return {};
  return detail::base_of(written) + " already exists.\r\nDo you want to replace it?";
}

}  // namespace named_file

}  // namespace kv
