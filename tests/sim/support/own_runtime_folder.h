// Qt's runtime folder for a test program that starts Qt in its main, which
// the build also runs to list its tests: outside a login session
// XDG_RUNTIME_DIR is unset, and Qt then makes $TMPDIR/runtime-$USER and
// leaves it there. Unset, it becomes a folder of this process's own (mode
// 0700, as mkdtemp makes it) for the scope; programs the tests start inherit
// it. Header only, as temp_folder.h.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace kv::test {

class OwnRuntimeFolder {
 public:
  OwnRuntimeFolder() {
    if (const char* set = ::getenv("XDG_RUNTIME_DIR"); set && *set) return;
    path_ = make_temp_folder("kv-runtime-");
    if (!path_.empty()) ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~OwnRuntimeFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  OwnRuntimeFolder(const OwnRuntimeFolder&) = delete;
  OwnRuntimeFolder& operator=(const OwnRuntimeFolder&) = delete;

 private:
  std::string path_;
};

}  // namespace kv::test
