// Text conversion, the program's folder, path mapping and plain files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "libplenzo/host/host.h"
#include "platform/drives.h"
#include "platform/dynlib.h"
#include "platform/named_file.h"
#include "platform/text.h"

namespace kv::host {

namespace {

// The running program's folder, UTF-8, with a trailing '/'.
std::string program_folder() {
  const std::string dir = kv::dynlib::program_dir();
  if (dir.empty()) return "./";
  return dir.back() == '/' ? dir : dir + "/";
}

template <typename Char>
Char* fill_folder(const std::basic_string<Char>& folder, Char* buf, size_t size) {
  if (!buf || size == 0) return nullptr;
  // What fits, cut after the last separator that fits (as the system's
  // truncated module name would be cut).
  size_t n = std::min(folder.size(), size - 1);
  std::memcpy(buf, folder.data(), n * sizeof(Char));
  buf[n] = 0;
  for (size_t i = n; i-- > 0;) {
    if (buf[i] == '/') {
      buf[i + 1] = 0;
      return buf + i;
    }
  }
  buf[0] = 0;
  return buf;
}

}  // namespace

void ansi_to_wide(const char* src, char16_t* dst) {
  if (!src || !dst) return;
  const std::u16string w = kv::text::from_ansi(src);
  std::memcpy(dst, w.c_str(), (w.size() + 1) * sizeof(char16_t));
}

int wide_to_ansi(const char16_t* src, char* dst) {
  if (!src || !dst) return 0;
  const std::string a = kv::text::to_ansi(std::u16string_view(src, kv::text::u16len(src)));
  std::memcpy(dst, a.c_str(), a.size() + 1);
  return static_cast<int>(a.size() + 1);
}

char* exe_directory_ansi(char* buf, size_t size) {
  return fill_folder(kv::text::to_ansi(kv::text::from_utf8(program_folder())), buf, size);
}

char16_t* exe_directory(char16_t* buf, size_t capacity) {
  return fill_folder(kv::text::from_utf8(program_folder()), buf, capacity);
}

std::string native_path(const char16_t* path) {
  if (!path) return {};
  return kv::drives::native_path(kv::text::to_utf8(std::u16string_view(path, kv::text::u16len(path))));
}

intptr_t open_file_handle(const char16_t* path, int mode) {
  if (!path) return kInvalidHandle;
  if (!(mode & (kFileWrite | kFileCreate))) {
    // Only a regular file: a fifo or a device at the name must not hold the window up.
    const int fd = kv::named_file::open_read(native_path(path).c_str(), kv::named_file::kAnySize);
    return fd < 0 ? kInvalidHandle : fd;
  }
  int flags = O_CLOEXEC | ((mode & kFileRead) ? O_RDWR : O_WRONLY);
  if (mode & kFileCreate) flags |= O_CREAT | O_TRUNC;
  const std::string p = native_path(path);
  int fd;
  do {
    fd = ::open(p.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalidHandle;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is no file to read or write
    ::close(fd);
    return kInvalidHandle;
  }
  return fd;
}

uint32_t get_file_size(intptr_t handle) {
  struct stat st;
  if (handle < 0 || ::fstat(static_cast<int>(handle), &st) != 0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
}

int read_file_bytes(intptr_t handle, void* buf, uint32_t count) {
  if (handle < 0 || (!buf && count)) return -1;
  const size_t want = std::min<uint32_t>(count, 0x7FFFFFFF);
  ssize_t n;
  do {
    n = ::read(static_cast<int>(handle), buf, want);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int>(n);
}

int write_file_bytes(intptr_t handle, const void* buf, uint32_t count) {
  if (handle < 0 || (!buf && count)) return -1;
  const size_t want = std::min<uint32_t>(count, 0x7FFFFFFF);
  size_t done = 0;
  while (done < want) {  // one call, all of it, as a file write does
    const ssize_t n = ::write(static_cast<int>(handle), static_cast<const char*>(buf) + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? static_cast<int>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int close_file(intptr_t handle) {
  if (handle < 0) return 0;
  return ::close(static_cast<int>(handle)) == 0 ? 1 : 0;
}

}  // namespace kv::host
