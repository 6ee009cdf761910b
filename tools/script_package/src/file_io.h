// Whole reads and writes on file descriptors, retried on EINTR and short
// transfers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::fileio {

// Closes on destruction.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now; false when close reported an error.
  bool close();

 private:
  int fd_;
};

bool write_all(int fd, const void* data, size_t n);
bool pwrite_all(int fd, const void* data, size_t n, uint64_t offset);
bool pread_all(int fd, void* data, size_t n, uint64_t offset);
// Size of an open file, or -1.
int64_t file_size(int fd);

}  // namespace kv::fileio
