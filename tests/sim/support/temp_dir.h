// A scratch folder under the temporary directory, removed with its contents
// at the end of the scope.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kv::test {

class TempDir {
 public:
  // `prefix` names the folder ("kv-users-" gives kv-users-XXXXXX).
  explicit TempDir(const std::string& prefix) {
    std::string t = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    path_ = mkdtemp(t.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kv::test
