// open(2), again when a signal interrupted it.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <sys/types.h>

namespace kv::detail {

inline int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace kv::detail
