// Whether a thread of this process is blocked in the kernel, as /proc tells.
// A test that must act while another thread is inside a blocking call (to
// stop, cancel or wake it) waits for that instead of sleeping on a guess;
// and a call seen blocked has not returned, which says "nothing happened".
#pragma once
#include <sys/types.h>

#include <sys/syscall.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace kv::test {

// The calls a wait blocks in: on descriptors (ports, sockets, inotify) and
// on a lock or condition (events, messages, the clock's sleep).
inline const std::vector<long> kPollCalls = {
#ifdef SYS_poll
    SYS_poll,
#endif
    SYS_ppoll};
inline const std::vector<long> kLockCalls = {SYS_futex};

// The calling thread's id; a thread under test publishes it for
// wait_blocked.
pid_t thread_id();

// Waits until thread `tid` (0: not published yet) sleeps in the kernel in
// one of `calls` (SYS_ numbers; empty: in any call). False when the thread
// ended or `limit_ms` of real time passed first (a hang guard only).
bool wait_blocked(const std::atomic<pid_t>& tid, const std::vector<long>& calls = {}, uint32_t limit_ms = 60000);

}  // namespace kv::test
