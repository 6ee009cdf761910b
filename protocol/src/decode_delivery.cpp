// Decode delivery: the per-connection decode buffer that the receive parser
// fills, and the idle-gap thread that measures pauses in the byte stream.
// (The caller-facing delivery calls build on these.)
#include <cstring>

#include "connection.h"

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

int DeliverDecodeByte(ConnectionSlot& s, uint8_t byte) {
  if (s.dwGapRun.load() && s.hByteEvent) s.hByteEvent->set();
  if ((s.dwFlags.load() & kFlagGetWaiting) && s.pGetDest) {
    s.pGetDest[s.nGotLen++] = byte;
    if (static_cast<uint32_t>(s.nGotLen) >= s.dwWantLen) {
      if (s.hGetDone) s.hGetDone->set();
      s.pGetDest = nullptr;
    }
  } else if (s.pDecodeBuf && s.dwDecodeSize > 0) {
    s.pDecodeBuf[s.nDecodeIn] = byte;
    s.nDecodeIn = static_cast<int32_t>((s.nDecodeIn + 1) % s.dwDecodeSize);
    if (static_cast<uint32_t>(s.nDecodeCount) < s.dwDecodeSize) ++s.nDecodeCount;
  }
  int result = 0;
  if (s.hNotifyEvent && s.bTerm[0] != 0xFF && s.dwTermState != 2) {
    if (byte == s.bTerm[s.dwTermState]) ++s.dwTermState;
    if (s.dwTermState == 2 || (s.dwTermState == 1 && s.bTerm[1] == 0xFF)) {
      s.dwTermState = 2;
      result = 1;
    }
  }
  return result;
}

bool DecodeOnOpen(ConnectionSlot& s) {
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    if (!s.pDecodeBuf) {
      s.pDecodeBuf = std::make_unique<uint8_t[]>(kDefaultDecodeSize);
      s.dwDecodeSize = kDefaultDecodeSize;
    }
    s.nDecodeIn = s.nDecodeOut = s.nDecodeCount = 0;
    s.dwNotifyOut = 0;
    s.dwTermState = 0;
  }
  s.dwGapTime = kDefaultGapTime;
  s.hGapEvent->reset();
  s.hByteEvent->reset();
  s.dwGapRun = 1;
  return s.hGapThread.start([&s] { IdleGapThread(s); });
}

void DecodeOnClose(ConnectionSlot& s) {
  s.dwGapRun = 0;
  s.hGapThread.request_stop();
  if (s.hByteEvent) s.hByteEvent->set();
  s.hGapThread.join();
  std::lock_guard<std::mutex> rx(s.csRx);
  // Freed and cleared, so a re-opened slot allocates a fresh buffer.
  s.pDecodeBuf.reset();
  s.dwDecodeSize = 0;
  s.nDecodeIn = s.nDecodeOut = s.nDecodeCount = 0;
  s.dwNotifyOut = 0;
  s.pGetDest = nullptr;
  s.dwFlags &= ~(kFlagGetWaiting);
}

}  // namespace kv::proto
