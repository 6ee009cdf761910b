// A scratch folder under the temporary directory, removed with its contents
// at the end of the scope.
#pragma once
#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace kv::test {

class TempDir {
 public:
  // `prefix` names the folder ("kv-users-" gives kv-users-XXXXXX).
  explicit TempDir(const std::string& prefix) : path_(make_temp_folder(prefix)) {}
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kv::test
