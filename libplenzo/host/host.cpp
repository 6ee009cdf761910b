// What every host shares: the current host, the debug log on standard error,
// started programs and the communication lock.
#include "libplenzo/host/host.h"
#include "platform/user_lock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace plenzo {

namespace {

Host* g_host = nullptr;

}  // namespace

Host::~Host() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  if (g_host == this) g_host = nullptr;
}

Host* host() { return g_host; }
void set_host(Host* h) { g_host = h; }

void Host::write_log(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

intptr_t Host::start_process(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Not plenzo's blocked SIGTERM (its signalfd) nor its ignored signals.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

int Host::poll_process(intptr_t process) {
  if (process <= 0) return 1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r == 0 ? 0 : 1;  // an unknown process counts as ended
}

int Host::take_comm_lock() {
  if (lock_fd_ >= 0) return 1;
  int fd = -1;
  if (kv::user_lock::try_take("ZevoCommLock", &fd) == kv::user_lock::Take::Busy) return 0;
  lock_fd_ = fd;  // -1 when it could not be made: go ahead all the same
  return 1;
}

void Host::drop_comm_lock() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

}  // namespace plenzo
