// Another local user for the tests that try what other users can do: a
// forked child switched to an unused uid and gid. Switching needs root (as in
// CI); without it the tests that use this skip.
#pragma once
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::test {

constexpr uid_t kOtherUid = 54321;  // no account needed: the kernel only compares numbers

inline bool can_switch_user() { return ::geteuid() == 0; }

// Runs `body` in a child process as `uid` (the test's own uid: no switch). The body calls ready() once it is
// set (say, holds what it took) and then wait_go() to keep it until the
// test's go(); the body's result is the child's exit status.
class OtherUser {
 public:
  class Child {
   public:
    void ready() const {
      const char c = 1;
      if (::write(ready_fd, &c, 1) != 1) _exit(120);
    }
    void wait_go() const {
      char c;
      while (::read(go_fd, &c, 1) > 0) {
      }
    }
    // Text for the test, which heard() gives it.
    bool say(const std::string& text) const {
      return ::write(say_fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    int ready_fd = -1;
    int go_fd = -1;
    int say_fd = -1;
  };

  // `groups`: the child's supplementary groups (none when empty); `gid` its
  // primary group, by default the number of its uid.
  OtherUser(uid_t uid, const std::function<int(const Child&)>& body, const std::vector<gid_t>& groups = {},
            std::optional<gid_t> gid = std::nullopt) {
    int ready[2], go[2], say[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(go) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    if (::pipe(say) != 0) {
      for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      ::close(say[0]);
      if (uid != ::geteuid() &&
          (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid.value_or(uid)) != 0 ||
           ::setuid(uid) != 0))
        _exit(121);
      _exit(body(Child{ready[1], go[0], say[1]}));
    }
    ::close(ready[1]);
    ::close(go[0]);
    ::close(say[1]);
    ready_fd_ = ready[0];
    go_fd_ = go[1];
    say_fd_ = say[0];
  }
  ~OtherUser() {
    if (pid_ > 0) {
      go();
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (ready_fd_ >= 0) ::close(ready_fd_);
    if (say_fd_ >= 0) ::close(say_fd_);
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  // True once the child called ready(); false when it ended before.
  bool wait_ready() {
    char c;
    ssize_t n;
    do {
      n = ::read(ready_fd_, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1;
  }
  // Lets the child's wait_go() return.
  void go() {
    if (go_fd_ >= 0) ::close(go_fd_);
    go_fd_ = -1;
  }
  // All the child said (Child::say), read until it ends.
  std::string heard() {
    std::string text;
    char buf[512];
    for (ssize_t n; say_fd_ >= 0 && (n = ::read(say_fd_, buf, sizeof buf)) != 0;) {
      if (n > 0) text.append(buf, static_cast<size_t>(n));
      else if (errno != EINTR) break;
    }
    return text;
  }
  // The child's process id while it runs (not yet waited for); -1 after.
  pid_t pid() const { return pid_; }
  // The child's exit status (128 + signal when killed), -1 when none was started.
  int wait() {
    if (pid_ <= 0) return status_;
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int ready_fd_ = -1;
  int go_fd_ = -1;
  int say_fd_ = -1;
  int status_ = -1;
};

}  // namespace kv::test
