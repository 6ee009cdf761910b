// While a real-time peer (scanner-sim, lrzsz) is running, waits that end on its
// answer get at least kPeerFloorMs of real time however fast the test speeds up
// the clock: on a busy machine the peer may not be scheduled for a while, and
// that must not look like a silent scanner. Programs the test starts inherit
// it through KESTRAVON_CLOCK_PEER_FLOOR.
#pragma once
#include <cstdint>

namespace kv::test {

#if defined(__SANITIZE_THREAD__)
#define KV_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_TEST_UNDER_TSAN 1
#endif
#endif

#ifdef KV_TEST_UNDER_TSAN
// ThreadSanitizer slows both sides several times over.
constexpr uint32_t kPeerFloorMs = 6000;
#else
constexpr uint32_t kPeerFloorMs = 2000;
#endif

class PeerFloorGuard {
 public:
  PeerFloorGuard();
  ~PeerFloorGuard();
  PeerFloorGuard(const PeerFloorGuard&) = delete;
  PeerFloorGuard& operator=(const PeerFloorGuard&) = delete;
};

}  // namespace kv::test
