// While a real-time peer (scanner-sim, lrzsz) is running, waits that end on its
// answer get at least kPeerFloorMs of real time however fast the test speeds up
// the clock: on a busy machine the peer may not be scheduled for a while, and
// that must not look like a silent scanner. Programs the test starts inherit
// it through KESTRAVON_CLOCK_PEER_FLOOR.
#pragma once
#include <cstdint>

namespace kv::test {

constexpr uint32_t kPeerFloorMs = 2000;

class PeerFloorGuard {
 public:
  PeerFloorGuard();
  ~PeerFloorGuard();
  PeerFloorGuard(const PeerFloorGuard&) = delete;
  PeerFloorGuard& operator=(const PeerFloorGuard&) = delete;
};

}  // namespace kv::test
