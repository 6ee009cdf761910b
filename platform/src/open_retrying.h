// open(2) and openat(2), again when a signal interrupted them.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <sys/types.h>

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

}  // namespace kv::detail
