// The most memory a piece of work takes at once, for tests of readers that
// must refuse a file without taking what it claims: the work runs in a
// child process, whose peak resident size is set against what it held when
// the work began. The work answers true or false and must not use the test
// framework (the child ends with _exit, its checks would be lost). With
// `cpu_seconds`, a ceiling on the child's CPU time: work that passes it is
// ended there (not ended by itself).
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace kv::test {

struct ChildPeak {
  bool ended = false;     // the child answered and ended by itself
  bool answer = false;    // what the work answered
  uint64_t growth = 0;    // bytes its peak stood above what it held before
};

inline ChildPeak peak_in_child(const std::function<bool()>& work, int cpu_seconds = 0) {
  ChildPeak r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return r;
  }
  if (pid == 0) {
    ::close(fds[0]);
    if (cpu_seconds > 0) {
      const struct rlimit no_core{0, 0}, cpu{rlim_t(cpu_seconds), rlim_t(cpu_seconds)};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::setrlimit(RLIMIT_CPU, &cpu);
    }
    unsigned long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%lu %lu", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    const uint64_t before = uint64_t{resident} * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    const bool answer = work();
    struct rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    const uint64_t peak = static_cast<uint64_t>(use.ru_maxrss) * 1024;
    const uint64_t growth = peak > before ? peak - before : 0;
    const bool written = ::write(fds[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    ::_exit(written ? (answer ? 0 : 1) : 2);
  }
  ::close(fds[1]);
  uint64_t growth = 0;
  ssize_t n;
  while ((n = ::read(fds[0], &growth, sizeof growth)) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.ended = n == static_cast<ssize_t>(sizeof growth) && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
  r.answer = r.ended && WEXITSTATUS(status) == 0;
  r.growth = growth;
  return r;
}

}  // namespace kv::test
