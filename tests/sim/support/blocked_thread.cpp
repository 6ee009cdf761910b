#include "blocked_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kv::test {

pid_t thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

namespace {

enum class State { Gone, Running, Sleeping };

// The thread's state letter from /proc/self/task/<tid>/stat: after the
// command name in parentheses, which may itself hold blanks.
State state_of(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return State::Gone;
  const char s = stat[close + 2];
  if (s == 'Z' || s == 'X') return State::Gone;
  return s == 'S' ? State::Sleeping : State::Running;
}

// The number of the call the thread sleeps in; -1 when it runs.
long call_of(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return in >> number ? number : -1;
}

}  // namespace

bool wait_blocked(const std::atomic<pid_t>& tid, const std::vector<long>& calls, uint32_t limit_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (const pid_t t = tid.load(); t != 0) {
      const State s = state_of(t);
      if (s == State::Gone) return false;
      if (s == State::Sleeping &&
          (calls.empty() || std::find(calls.begin(), calls.end(), call_of(t)) != calls.end()))
        return true;
    }
    // Polls /proc: the other thread needs real time to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace kv::test
