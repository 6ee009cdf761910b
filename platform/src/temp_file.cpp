/*
 * Makes uniquely named temporary files and folders in $TMPDIR, or /tmp when that is unset or
 * empty. create_temp_file returns a write stream and its path. read_back later swaps that stream
 * for a read stream over the same file, positioned at its start. A null file means failure.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kv {

namespace {

TempFile wrap(int fd, const std::string& path) {
  TempFile t;
  if (fd < 0) return t;
  t.file = ::fdopen(fd, "wb");
  // Without a stream the descriptor is closed and the new file removed rather than left behind.
  if (!t.file) {
    ::close(fd);
    ::unlink(path.c_str());
    return t;
  }
  t.path = path;
  return t;
}

}  // namespace

std::string temp_folder() {
  const char* base = std::getenv("TMPDIR");
  std::string dir = base && *base ? base : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

TempFile create_temp_file(const std::string& prefix) {
  std::string tmpl = temp_folder() + "/" + prefix + "XXXXXX";
  // mkostemp creates with O_EXCL and mode 0600.
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  return wrap(fd, tmpl);
}

std::string create_temp_folder(const std::string& prefix) {
  std::string tmpl = temp_folder() + "/" + prefix + "XXXXXX";
  return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

std::FILE* read_back(TempFile& t) {
  if (!t.file) return nullptr;
  // mkostemp opened the file for reading and writing: a copy of its
  // descriptor reads it.
  const int fd = ::fcntl(::fileno(t.file), F_DUPFD_CLOEXEC, 0);
  // The fclose flushes buffered writes; when it fails the contents may be short, so no reader is
  // returned.
  const bool written = std::fclose(t.file) == 0;
  t.file = nullptr;
  std::FILE* in = written && fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (!in && fd >= 0) ::close(fd);
  return in;
}

}  // namespace kv
