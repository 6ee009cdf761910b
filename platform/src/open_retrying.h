// open(2) and openat(2), again when a signal interrupted them, and the
// descriptor they give closed when its holder goes.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace kv::detail {

inline int openat_retrying(int dir, const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

inline int open_retrying(const char* path, int flags, mode_t mode = 0) {
  return openat_retrying(AT_FDCWD, path, flags, mode);
}

// Closes the descriptor it holds when it goes.
struct Closing {
  int fd = -1;
  ~Closing() { reset(); }
  // Closes the one held and holds `to`.
  void reset(int to = -1) {
    if (fd >= 0) ::close(fd);
    fd = to;
  }
};

}  // namespace kv::detail
