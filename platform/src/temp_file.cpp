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

TempFile create_named_temp_file(const std::string& prefix, const std::string& name) {
  const std::string base = temp_folder() + "/" + prefix + name;
  for (int n = 0; n < 100; ++n) {
    const std::string path = n == 0 ? base : base + "-" + std::to_string(n);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return wrap(fd, path);
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace kv
