#include "file_io.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::fileio {

Fd::~Fd() { close(); }

bool Fd::close() {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0;
}

namespace {

// Moves all `n` bytes from or to `p` by `step(p, n, offset)` (one read or
// write of at most n bytes at offset), again after EINTR and short
// transfers; false on an error or at the end of the file.
template <class Byte, class Step>
bool move_all(Byte* p, size_t n, uint64_t offset, Step step) {
  while (n > 0) {
    const ssize_t done = step(p, n, offset);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= static_cast<size_t>(done);
    offset += static_cast<uint64_t>(done);
  }
  return true;
}

}  // namespace

bool write_all(int fd, const void* data, size_t n) {
  return move_all(static_cast<const uint8_t*>(data), n, 0,
                  [fd](const uint8_t* p, size_t k, uint64_t) { return ::write(fd, p, k); });
}

bool pwrite_all(int fd, const void* data, size_t n, uint64_t offset) {
  return move_all(static_cast<const uint8_t*>(data), n, offset,
                  [fd](const uint8_t* p, size_t k, uint64_t at) { return ::pwrite(fd, p, k, static_cast<off_t>(at)); });
}

bool pread_all(int fd, void* data, size_t n, uint64_t offset) {
  return move_all(static_cast<uint8_t*>(data), n, offset,
                  [fd](uint8_t* p, size_t k, uint64_t at) { return ::pread(fd, p, k, static_cast<off_t>(at)); });
}

int64_t file_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace kv::fileio
