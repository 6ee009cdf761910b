// An address-space limit for a test's child process, so that a reader that
// tried to hold a whole file fails there, not on the machine. Under the
// sanitizers none can be set (their shadow memory takes terabytes of it):
// there children run without one and tests check what they still can.
#pragma once
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_UNDER_SANITIZER 1
#endif
#endif

namespace kv::test {

#ifdef KV_UNDER_SANITIZER
inline constexpr bool kCanLimit = false;
#else
inline constexpr bool kCanLimit = true;
#endif

// Lets the process map `room` bytes more than it holds now. False where no
// limit can be set.
inline bool limit_address_space(uint64_t room) {
  if (!kCanLimit) return false;
  unsigned long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + room;
  const struct rlimit r{limit, limit};
  return pages > 0 && ::setrlimit(RLIMIT_AS, &r) == 0;
}

}  // namespace kv::test
