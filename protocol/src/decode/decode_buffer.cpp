// The decode buffer: a ring with one writer (DeliverDecodeByte) and two
// readers (GetDecodeData at nDecodeOut, decode notify at dwNotifyOut), and
// the calls that read, count, empty and resize it.
#include <algorithm>
#include <new>

#include "decode_state.h"

namespace kv::proto {

void EmptyDecodeBufferLocked(ConnectionSlot& s) {
  s.nDecodeIn = s.nDecodeOut = s.nDecodeCount = 0;
  s.dwNotifyOut = s.dwNotifyCount = s.dwNotifyCap = 0;
  ++decode_slot(s).bufferEpoch;
}

void ReplaceDecodeBufferLocked(ConnectionSlot& s, std::unique_ptr<uint8_t[]> buf, uint32_t size) {
  s.pDecodeBuf = std::move(buf);
  s.dwDecodeSize = s.pDecodeBuf ? size : 0;
  EmptyDecodeBufferLocked(s);
}

bool FitDecodeBufferLocked(ConnectionSlot& s, std::unique_lock<std::mutex>& rx, uint32_t size) {
  std::unique_ptr<uint8_t[]> fresh;
  uint32_t fresh_size = 0;
  uint32_t keep;
  for (;;) {
    if (s.pDecodeBuf && s.dwDecodeSize == size) return true;
    keep = (s.dwFlags.load() & kFlagNotify) && s.pDecodeBuf ? s.dwNotifyCount : 0;
    // Room for one byte more than waits: a full ring would take the next
    // byte over the oldest one.
    const uint32_t need = std::max(size, keep ? keep + 1 : 0);
    if (fresh && fresh_size >= need) break;
    // Allocated outside the lock, so the reader thread never waits for it;
    // more bytes may wait by the time it is taken again.
    fresh_size = need;
    rx.unlock();
    fresh.reset(new (std::nothrow) uint8_t[fresh_size]);
    rx.lock();
    if (!fresh) return false;
  }
  if (keep == 0) {
    ReplaceDecodeBufferLocked(s, std::move(fresh), fresh_size);
    return true;
  }
  // The kept bytes stay in order and keep their place in a delivery under
  // way: no emptying is counted.
  for (uint32_t i = 0; i < keep; ++i) fresh[i] = s.pDecodeBuf[(s.dwNotifyOut + i) % s.dwDecodeSize];
  s.pDecodeBuf = std::move(fresh);
  s.dwDecodeSize = fresh_size;
  s.nDecodeIn = static_cast<int32_t>(keep % fresh_size);
  s.nDecodeOut = s.nDecodeIn;
  s.nDecodeCount = 0;
  s.dwNotifyOut = 0;
  s.dwNotifyCount = keep;
  return true;
}

bool RecordMarkedLocked(const ConnectionSlot& s, uint32_t at) {
  // Marks made for a buffer of another size say nothing of this one.
  return s.pRecordMarks && s.dwRecordMarkCells == s.dwDecodeSize && (s.pRecordMarks[at / 8] >> (at % 8) & 1);
}

uint32_t TakeDecodeBytesLocked(ConnectionSlot& s, uint8_t* out, uint32_t length) {
  uint32_t got = 0;
  while (got < length && s.nDecodeCount > 0 && s.pDecodeBuf) {
    const uint32_t at = static_cast<uint32_t>(s.nDecodeOut);
    s.nDecodeOut = static_cast<int32_t>((at + 1) % s.dwDecodeSize);
    if (RecordMarkedLocked(s, at)) continue;  // an upload's record
    out[got++] = s.pDecodeBuf[at];
    --s.nDecodeCount;
  }
  return got;
}

int32_t ResizeDecodeBuffer(ConnectionSlot& s, uint32_t size) {
  if (size < 2) return KV_ERR_ARGUMENT;
  // Allocated outside the lock, so the reader thread never waits for it.
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[size]);
  std::lock_guard<std::mutex> rx(s.csRx);
  const bool ok = buf != nullptr;
  ReplaceDecodeBufferLocked(s, std::move(buf), size);
  return ok ? KV_OK : KV_ERR_ARGUMENT;
}

}  // namespace kv::proto

using namespace kv::proto;

KV_PROTO_API int32_t SetDecodeDataBufferSize(HConnect h, uint32_t size) {
  return kv::guarded(KV_ERR_FAILED, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) return invalid_handle();
    return s->store(ResizeDecodeBuffer(*s, size));
  });
}

KV_PROTO_API int32_t QueryDecodeDataLength(HConnect h) {
  return kv::guarded(-1, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      invalid_handle();
      return -1;
    }
    int32_t n;
    {
      std::lock_guard<std::mutex> rx(s->csRx);
      n = s->nDecodeCount;
    }
    s->store(KV_OK);
    return n;
  });
}

KV_PROTO_API void PurgeDecodeData(HConnect h) {
  kv::guarded([&] {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      invalid_handle();
      return;
    }
    {
      std::lock_guard<std::mutex> rx(s->csRx);
      EmptyDecodeBufferLocked(*s);
    }
    s->store(KV_OK);
  });
}

KV_PROTO_API int32_t GetDecodeData(HConnect h, uint8_t* buffer, uint32_t length, uint32_t timeout_ms, int32_t gap_ms) {
  return kv::guarded(-1, [&]() -> int32_t {
    ConnectionSlot* s = slot_from_handle(h);
    if (!s) {
      invalid_handle();
      return -1;
    }
    if (!buffer || gap_ms < 0) {
      s->store(KV_ERR_ARGUMENT);
      return -1;
    }
    DecodeSlot& d = decode_slot(*s);
    // One pending read per connection: a second caller waits its turn.
    std::lock_guard<std::mutex> one(d.getLock);
    s->dwGapTime = gap_ms > 0 ? static_cast<uint32_t>(gap_ms) : kNoGap;
    if (s->hGapEvent) s->hGapEvent->reset();
    kv::Event* done;
    {
      std::lock_guard<std::mutex> rx(s->csRx);
      if (!s->hGetDone) s->hGetDone = std::make_unique<kv::Event>(true, false);
      done = s->hGetDone.get();  // lives as long as the slot
      done->reset();
      s->dwWantLen = length;
      s->nGotLen = 0;
      s->nGotLen = static_cast<int32_t>(TakeDecodeBytesLocked(*s, buffer, length));
      if (static_cast<uint32_t>(s->nGotLen) >= length) {
        // Complete from the buffer: bytes arriving from now on stay in the
        // buffer and never land past the caller's length.
        done->set();
      } else {
        s->pGetDest = buffer;
        s->dwFlags |= kFlagGetWaiting;
      }
    }
    if (!done->is_set()) {
      if (s->dwGapTime.load() == kNoGap || !s->hGapEvent) {
        done->wait(timeout_ms);
      } else {
        kv::Event* events[2] = {done, s->hGapEvent.get()};
        kv::wait_any(events, 2, timeout_ms);
      }
    }
    int32_t got;
    {
      std::lock_guard<std::mutex> rx(s->csRx);
      s->pGetDest = nullptr;
      s->dwFlags &= ~kFlagGetWaiting;
      got = s->nGotLen;
    }
    s->store(KV_OK);
    return got;
  });
}
