#include "peer_floor.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/clock.h"

namespace kv::test {

namespace {

// Guards may overlap (several simulators in one test); the first one in sets
// the floor and the last one out puts back what was there.
struct Shared {
  std::mutex m;
  int live = 0;
  uint32_t old_floor = 0;
  bool had_env = false;
  std::string old_env;
};

Shared& shared() {
  static Shared s;
  return s;
}

}  // namespace

PeerFloorGuard::PeerFloorGuard() {
  Shared& s = shared();
  std::lock_guard<std::mutex> lock(s.m);
  if (s.live++ > 0) return;
  s.old_floor = kv::clock::peer_floor();
  if (s.old_floor < kPeerFloorMs) kv::clock::set_peer_floor(kPeerFloorMs);
  const char* env = std::getenv("KESTRAVON_CLOCK_PEER_FLOOR");
  s.had_env = env != nullptr;
  if (env) s.old_env = env;
  if (!env || std::strtol(env, nullptr, 10) < static_cast<long>(kPeerFloorMs))
    ::setenv("KESTRAVON_CLOCK_PEER_FLOOR", std::to_string(kPeerFloorMs).c_str(), 1);
}

PeerFloorGuard::~PeerFloorGuard() {
  Shared& s = shared();
  std::lock_guard<std::mutex> lock(s.m);
  if (--s.live > 0) return;
  kv::clock::set_peer_floor(s.old_floor);
  if (s.had_env)
    ::setenv("KESTRAVON_CLOCK_PEER_FLOOR", s.old_env.c_str(), 1);
  else
    ::unsetenv("KESTRAVON_CLOCK_PEER_FLOOR");
}

}  // namespace kv::test
