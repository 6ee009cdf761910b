// Starting encrypt and its temporary folder, with POSIX calls.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/clock.h"
#include "platform/temp_file.h"
#include "scriptpkg/runner.h"

// The environment handed to posix_spawn, so the child inherits this process's variables.
extern char** environ;

namespace kv {

namespace {

// Waits for `pid` to end until the virtual deadline; true when it ended
// (and was reaped).
bool wait_until(pid_t pid, uint64_t deadline_ms) {
  // A process descriptor lets poll wake when the child ends; it is -1 where the call is
  // unsupported, and the loop then falls back to short sleeps.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // A reaped child ends the wait, and so does any waitpid error other than EINTR (for example no
    // such child); EINTR just loops again.
    if (r == pid || (r < 0 && errno != EINTR)) {
      if (pidfd >= 0) ::close(pidfd);
      return true;
    }
    const uint64_t now = clock::now_ms();
    if (now >= deadline_ms) break;
    // Each wait is at most one second, so the deadline is checked again at least that often: with
    // 2500 ms left the waits are 1000, 1000, then 500.
    const uint32_t left = static_cast<uint32_t>(std::min<uint64_t>(deadline_ms - now, 1000));
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(clock::to_real_ms(left)));
    } else {
      // Kernels without process descriptors: look again soon.
      clock::sleep(std::min<uint32_t>(left, 20));
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return false;
}

}  // namespace

pid_t StartProcess(const std::vector<std::string>& argv, bool null_streams) {
  // Without a program there is nothing to start; -1 is the same answer as a failed spawn.
  if (argv.empty()) return -1;
  std::vector<char*> args;
  // The strings stay owned by `argv`, which outlives the call; posix_spawn takes non-const
  // pointers but does not change them.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (null_streams)
    for (int fd = 0; fd < 3; ++fd)
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Descriptors from 3 up are closed in the child, so only the three standard streams are passed
  // on.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Its own session (the new console), default signal handling and no blocked signals.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  // args[0] is used as the path itself, with no PATH search.
  const int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

int RunAndWait(const std::vector<std::string>& argv, uint32_t timeout_ms) {
  // The hidden console: standard streams on /dev/null.
  const pid_t pid = StartProcess(argv, true);
  if (pid < 0) return -1;

  // 0 means only that the child ended in time; its exit status is not looked at.
  if (wait_until(pid, clock::now_ms() + timeout_ms)) return 0;
  ::kill(pid, SIGKILL);
  int status = 0;
  // After SIGKILL a blocking wait reaps the child so no zombie is left, retrying when a signal
  // interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

// Uses the runner's own timeout_ms_ for every call.
int SpawnRunner::RunAndWait(const std::vector<std::string>& argv) { return kv::RunAndWait(argv, timeout_ms_); }

std::unique_ptr<PrivateTempFolder> PrivateTempFolder::create(const std::string& prefix) {
  std::string path = create_temp_folder(prefix);
  // An empty path from create_temp_folder means the folder could not be made.
  if (path.empty()) return nullptr;
  return std::unique_ptr<PrivateTempFolder>(new PrivateTempFolder(std::move(path)));
}

PrivateTempFolder::~PrivateTempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor; the
  // failure is ignored.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace kv
