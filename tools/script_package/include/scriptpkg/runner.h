// The builder's process runner and temporary folders on this system.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scriptpkg/builder.h"

namespace kv {

// How long encrypt may run, in virtual milliseconds of the project clock.
constexpr uint32_t kEncryptTimeoutMs = 60000;

// Starts argv[0] with `argv` (no shell, no search path) and this process's
// environment and current folder, in a session of its own, with default
// signal handling; no descriptor but the standard streams is inherited, and
// with `null_streams` those are /dev/null. The child's id (the caller reaps
// it), or -1 when it could not start.
pid_t StartProcess(const std::vector<std::string>& argv, bool null_streams);

// Starts argv[0] with `argv` (no shell, no search path), its standard
// streams on /dev/null, no other descriptor inherited, in a session of its
// own, and waits up to `timeout_ms`; a child still running then is killed and
// reaped. 0 when it ended by itself, -1 when it could not start or was killed.
int RunAndWait(const std::vector<std::string>& argv, uint32_t timeout_ms = kEncryptTimeoutMs);

class SpawnRunner : public ProcessRunner {
 public:
  explicit SpawnRunner(uint32_t timeout_ms = kEncryptTimeoutMs) : timeout_ms_(timeout_ms) {}
  int RunAndWait(const std::vector<std::string>& argv) override;

 private:
  uint32_t timeout_ms_;
};

// A folder made by mkdtemp under $TMPDIR (else /tmp), mode 0700, removed
// with its content on destruction.
class PrivateTempFolder : public TempFolder {
 public:
  // Null when the folder cannot be made.
  static std::unique_ptr<PrivateTempFolder> create(const std::string& prefix = "kvscp-");
  ~PrivateTempFolder() override;
  const std::string& path() const override { return path_; }

 private:
  explicit PrivateTempFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

class PrivateTempSpace : public TempSpace {
 public:
  std::unique_ptr<TempFolder> make() override { return PrivateTempFolder::create(); }
};

}  // namespace kv
