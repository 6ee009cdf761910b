// A private folder of a test's own: KESTRAVON_PRIVATE_ROOT names a folder
// that stands for / where the user's private folder is looked for, and
// run/user/<uid> in it (mode 0700) is the user's runtime folder there. The
// lock and the sockets of other test runs and of the user's own programs
// stay apart.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scoped_env.h"

namespace kv::test {

inline constexpr char kPrivateRootVariable[] = "KESTRAVON_PRIVATE_ROOT";

// Makes `root`/run/user/<uid> with mode 0700 (the folders above it 0755, as
// /run/user is); answers it.
inline std::filesystem::path make_runtime_folder(const std::filesystem::path& root, uid_t uid = ::getuid()) {
  const std::filesystem::path runtime = root / "run" / "user" / std::to_string(uid);
  std::filesystem::create_directories(runtime);
  ::chmod((root / "run").c_str(), 0755);
  ::chmod((root / "run" / "user").c_str(), 0755);
  ::chmod(runtime.c_str(), 0700);
  return runtime;
}

// For a scope: the root set and its runtime folder made.
class PrivateRoot {
 public:
  explicit PrivateRoot(const std::filesystem::path& root)
      : root_(root), runtime_(make_runtime_folder(root)), env_(kPrivateRootVariable, root.string()) {}
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& runtime() const { return runtime_; }
  // The private folder in the runtime folder.
  std::filesystem::path folder() const { return runtime_ / "kestravon"; }

 private:
  std::filesystem::path root_;
  std::filesystem::path runtime_;
  ScopedEnv env_;
};

}  // namespace kv::test
