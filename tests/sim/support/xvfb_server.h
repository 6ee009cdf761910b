// A virtual X server for tests that need a display: Xvfb on a display
// number it picks itself, stopped when the object goes.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

namespace kv::test {

// The path of a program found on PATH, or nullopt.
std::optional<std::string> find_program(const std::string& name);

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts `program` (Xvfb) with one screen such as "1024x768x24", local
  // clients only, a black root window when asked. The display name (":N")
  // once it takes clients, or "" when it did not start.
  std::string start(const std::string& program, const std::string& screen, bool black_root = false);

 private:
  pid_t pid_ = -1;
};

}  // namespace kv::test
