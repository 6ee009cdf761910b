// The installed mapstore tool turning a map's text into the binary map
// libscan.so reads; shared by the setting-value tests and their benchmark.
// Needs KV_MAPSTORE (the built tool's path).
#pragma once
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kv::test {

// True when mapstore wrote `out` from `in` and exited with 0.
inline bool run_mapstore(const std::string& in, const std::string& out) {
  std::string tool = KV_MAPSTORE;
  std::vector<char*> argv = {tool.data(), const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kv::test
