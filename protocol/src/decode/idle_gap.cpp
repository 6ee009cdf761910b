// The idle-gap thread: measures pauses in the decode byte stream for
// GetDecodeData. Every byte restarts the wait; when dwGapTime passes without
// one, hGapEvent is set.
#include "decode_state.h"

namespace kv::proto {

namespace {

void IdleGapThread(ConnectionSlot& s) {
  uint32_t wait_ms = kv::kInfinite;
  while (s.dwGapRun.load()) {
    int w = s.hByteEvent->wait(wait_ms);
    if (w == kv::kWaitStopped || !s.dwGapRun.load()) break;
    if (w == kv::kWaitTimeout) {
      s.hGapEvent->set();  // the idle gap has passed after a byte
      wait_ms = kv::kInfinite;
      continue;
    }
    if (wait_ms == kv::kInfinite) s.hGapEvent->reset();
    uint32_t gap = s.dwGapTime.load();
    wait_ms = gap == kNoGap ? kv::kInfinite : gap;
  }
}

}  // namespace

bool StartIdleGapThread(ConnectionSlot& s) {
  s.dwGapTime = kDefaultGapTime;
  s.hGapEvent->reset();
  s.hByteEvent->reset();
  s.dwGapRun = 1;
  return s.hGapThread.start([&s] { IdleGapThread(s); });
}

void StopIdleGapThread(ConnectionSlot& s) {
  s.dwGapRun = 0;
  s.hGapThread.request_stop();
  if (s.hByteEvent) s.hByteEvent->set();
  s.hGapThread.join();
}

}  // namespace kv::proto
