// Script files on disk.
#include "editor_core/file_store.h"

#include "platform/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::editor {

namespace {

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<uint64_t> PosixFileStore::OpenSize(const std::string& path, int& error) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
    error = errno;
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return std::nullopt;
  }
  return static_cast<uint64_t>(st.st_size);
}

std::optional<std::string> PosixFileStore::Read(const std::string& path, int& error) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) {
    error = errno;
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool PosixFileStore::Replace(const std::string& link_or_file, const std::string& bytes, int& error) {
  return kv::replace_file::replace(link_or_file, bytes, &error);
}

std::optional<WriteTime> PosixFileStore::LastWriteTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<WriteTime>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool PosixFileStore::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace kv::editor
