/*
 * Finds programs on PATH and runs Xvfb as a child that reports its own display number through a
 * pipe, so a test gets a free display without picking one. start spawns the server with the pipe's
 * write end named in -displayfd, then reads from the read end until a newline arrives or 20
 * seconds pass with nothing to read. The destructor sends SIGTERM to any child that was spawned
 * and waits for it to end; pid_ stays -1 when spawning fails.
 */
#include "xvfb_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace kv::test {

// With PATH unset, /usr/bin:/bin is searched; an empty entry (a leading, trailing or doubled
// colon) joins to the bare name, which is then checked relative to the current folder.
std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::filesystem::path p = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (access(p.c_str(), X_OK) == 0) return p.string();
    start = end + 1;
  }
  return std::nullopt;
}

std::string XvfbServer::start(const std::string& program, const std::string& screen, bool black_root) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const std::string fd = std::to_string(fds[1]);
  // -noreset: an X server resets when its last client leaves, and a client
  // that connects meanwhile is refused; tests open and close connections one
  // after another.
  std::vector<const char*> argv = {program.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                                   "-screen",       "0",          screen.c_str()};
  if (black_root) argv.push_back("-br");
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child keeps only the write end, under the number passed in -displayfd.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a server that dies without writing makes read return 0 and
  // end the loop at once instead of waiting out the poll.
  close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    close(fds[0]);
    return {};
  }
  // The server writes its display number once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) == 1) {
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  // No full line means no usable display, so "" is returned even though the child may still run;
  // the destructor then stops it.
  if (number.find('\n') == std::string::npos) return {};
  return ":" + number.substr(0, number.find('\n'));
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace kv::test
