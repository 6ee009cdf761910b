// Where a drawing test leaves a picture for a person to look at: the folder
// KESTRAVON_TEST_PICTURES names, or else a folder of the test program's own
// under the temporary directory, removed when the program ends. Header only,
// as temp_folder.h.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace kv::test {

inline std::string picture_path(const std::string& name) {
  if (const char* kept = std::getenv("KESTRAVON_TEST_PICTURES"); kept && *kept) return std::string(kept) + "/" + name;
  struct OwnFolder {
    std::string path = make_temp_folder("kv-pictures-");
    pid_t maker = ::getpid();
    ~OwnFolder() {
      std::error_code ec;
      // A forked child that exits normally leaves the folder to its parent.
      if (!path.empty() && ::getpid() == maker) std::filesystem::remove_all(path, ec);
    }
  };
  static OwnFolder own;
  return own.path.empty() ? std::string() : own.path + "/" + name;
}

}  // namespace kv::test
