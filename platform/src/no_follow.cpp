// Writing and reading without following links: O_NOFOLLOW on every open,
// O_EXCL for a new file, and the checks of an existing one made on the opened
// descriptor, so nothing can be swapped in between.
#include "platform/no_follow.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "open_regular.h"
#include "open_retrying.h"

namespace kv::no_follow {

namespace {

using detail::openat_retrying;

constexpr int kTries = 8;  // a name that keeps appearing and vanishing gives up

// Refuses what is not a plain file of this user with a single name.
bool acceptable(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  if (st.st_uid != ::geteuid() || st.st_nlink != 1) {
    errno = EPERM;
    return false;
  }
  return true;
}

}  // namespace

int open_write_at(int folder, const char* path, Write how, bool read) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  // O_NONBLOCK: a fifo planted at the name must not hold the caller up.
  int flags = (read ? O_RDWR : O_WRONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (how == Write::Append) flags |= O_APPEND;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // Private: the name may be in a folder other users can read.
    int fd = openat_retrying(folder, path, flags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
      fd = openat_retrying(folder, path, flags);
      if (fd < 0 && errno == ENOENT) continue;  // removed in between: create it after all
      if (fd >= 0 && !acceptable(fd)) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
      }
      if (fd >= 0 && how == Write::Truncate && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
      }
    }
    if (fd < 0) return -1;  // ELOOP for a link
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  errno = EAGAIN;
  return -1;
}

int open_write(const char* path, Write how, bool read) { return open_write_at(AT_FDCWD, path, how, read); }

std::FILE* fopen_write_at(int folder, const char* path, const char* mode) {
  if (!mode || (mode[0] != 'w' && mode[0] != 'a')) {
    errno = EINVAL;
    return nullptr;
  }
  const bool append = mode[0] == 'a';
  const bool plus = std::strchr(mode, '+') != nullptr;
  const int fd = open_write_at(folder, path, append ? Write::Append : Write::Truncate, plus);
  if (fd < 0) return nullptr;
  // fdopen neither truncates nor creates: the descriptor is already as asked.
  std::FILE* f = ::fdopen(fd, append ? (plus ? "a+" : "a") : (plus ? "w+" : "w"));
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

std::FILE* fopen_write(const char* path, const char* mode) { return fopen_write_at(AT_FDCWD, path, mode); }

int open_read(const char* path, uint64_t max_size) {
  struct stat st;
  const int fd = detail::open_regular(path, O_NOFOLLOW, max_size, &st);  // ELOOP for a link
  if (fd < 0) return -1;
  if (st.st_uid != ::geteuid() || st.st_nlink != 1) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

std::FILE* fopen_read(const char* path, uint64_t max_size) {
  return detail::read_stream(open_read(path, max_size));
}

}  // namespace kv::no_follow
