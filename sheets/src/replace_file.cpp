// Writing a file beside its path and renaming it into place.
#include "sheets/replace_file.h"

#include "platform/link_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kv::sheet {
namespace {

// The umask, read without changing it (umask(2) would, for every thread).
mode_t process_umask() {
  mode_t mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    std::fclose(f);
  }
  return mask;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path) : path_(path.empty() ? path : kv::save_target(path)) {
  if (path_.empty()) return;
  std::string tmpl = path_ + ".XXXXXX";
  fd_ = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd_ < 0) return;
  temp_ = tmpl;
  // mkostemp makes the file private; give it the mode a new file would get.
  ::fchmod(fd_, 0666 & ~process_umask());
}

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::write(std::string_view bytes) {
  if (!ok()) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReplacingFile::commit() {
  if (fd_ < 0) return false;
  bool good = !failed_;
  good = ::close(fd_) == 0 && good;
  fd_ = -1;
  if (good) good = ::rename(temp_.c_str(), path_.c_str()) == 0;
  if (!good) {
    ::unlink(temp_.c_str());
    failed_ = true;
  }
  temp_.clear();
  return good;
}

void ReplacingFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

void remove_file(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace kv::sheet
