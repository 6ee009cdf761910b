// Decode delivery: every decode byte the receive parser finds passes through
// DeliverDecodeByte, which hands it to a waiting GetDecodeData (a batch
// upload's records excepted) or the decode buffer, posts it as a message,
// follows the terminator for decode notify, and types it. Also the
// connection's open and close steps for delivery.
#include <new>

#include "decode_state.h"

namespace kv::proto {

DecodeSlot& decode_slot(int index) {
  // Static for the life of the process, like the slot table.
  static DecodeSlot* table = new DecodeSlot[kSlotCount];
  return table[index];
}

DecodeSlot& decode_slot(ConnectionSlot& s) { return decode_slot(s.index); }

namespace {

// Under csRx: one more byte for the notify delivery. When the waiting bytes
// fill the caller's buffer they are handed over at once. While a delivery
// runs the notify thread takes them when it is done, and the parser waits for
// that only once the ring is full, when the next byte would overwrite one not
// yet delivered. Without that wait (no hand-shake) the oldest byte is lost.
int count_for_notify(ConnectionSlot& s) {
  if (s.dwNotifyCount < s.dwDecodeSize) {
    ++s.dwNotifyCount;
  } else {
    s.dwNotifyOut = (s.dwNotifyOut + 1) % s.dwDecodeSize;
    if (s.bNotifyCapped && s.dwNotifyCap > 0) --s.dwNotifyCap;  // the byte lost was one of an upload's
  }
  const DecodeSlot& d = decode_slot(s);
  if (!d.pNotifyBuf) return 0;
  if (s.dwNotifyCount == s.dwDecodeSize) return kDeliverChunkFull;
  return s.dwNotifyLen == 0 && s.dwNotifyCount == NotifyChunkCap(s, d) ? kDeliverChunkFull : 0;
}

// Under csRx: marks the cell at `at` as a record or not. Marks are made at
// the first record written among bytes GetDecodeData has still to take;
// false when there is no memory for them.
bool set_mark(ConnectionSlot& s, uint32_t at, bool record) {
  if (!s.pRecordMarks || s.dwRecordMarkCells != s.dwDecodeSize) {
    if (!record) return true;
    s.pRecordMarks.reset(new (std::nothrow) uint8_t[s.dwDecodeSize / 8 + 1]());
    s.dwRecordMarkCells = s.pRecordMarks ? s.dwDecodeSize : 0;
    if (!s.pRecordMarks) return false;
  }
  const uint8_t bit = static_cast<uint8_t>(1u << (at % 8));
  s.pRecordMarks[at / 8] = record ? (s.pRecordMarks[at / 8] | bit) : (s.pRecordMarks[at / 8] & ~bit);
  return true;
}

// Under csRx: the writer has reached GetDecodeData's oldest byte, which it
// overwrites: the reader goes on from the one after.
[[gnu::noinline]] void lap_reader(ConnectionSlot& s, uint32_t at, uint32_t after) {
  if (!RecordMarkedLocked(s, at)) --s.nDecodeCount;
  s.nDecodeOut = static_cast<int32_t>(after);
}

// Under csRx: one byte into the decode buffer. GetDecodeData takes its
// nDecodeCount bytes from nDecodeOut on, passing over the records among
// them; nDecodeOut means nothing while there are none.
inline void store_decode_byte(ConnectionSlot& s, uint8_t byte, bool record) {
  const uint32_t at = static_cast<uint32_t>(s.nDecodeIn);
  const uint32_t after = at + 1 == s.dwDecodeSize ? 0 : at + 1;
  if (static_cast<uint32_t>(s.nDecodeOut) == at && s.nDecodeCount > 0) lap_reader(s, at, after);
  s.pDecodeBuf[at] = byte;
  s.nDecodeIn = static_cast<int32_t>(after);
  if (record) [[unlikely]] {
    // Marked only among bytes still to take: a cell written when there are
    // none is written again before GetDecodeData reaches it. Without memory
    // for marks the record is taken as a decode.
    if (s.nDecodeCount == 0 || set_mark(s, at, true)) return;
  } else if (s.pRecordMarks) [[unlikely]] {
    set_mark(s, at, false);
  }
  if (s.nDecodeCount++ == 0) s.nDecodeOut = static_cast<int32_t>(at);
}

}  // namespace

int DeliverDecodeByte(ConnectionSlot& s, uint8_t byte, bool record) {
  // An upload's records are its own: GetDecodeData takes none of them,
  // waiting or later from the buffer, and they are no bytes of its idle gap.
  if (!record && s.dwGapRun.load() && s.hByteEvent) s.hByteEvent->set();
  const uint32_t flags = s.dwFlags.load();
  int result = 0;
  if (!record && (flags & kFlagGetWaiting) && s.pGetDest && static_cast<uint32_t>(s.nGotLen) < s.dwWantLen) {
    s.pGetDest[s.nGotLen++] = byte;
    if (static_cast<uint32_t>(s.nGotLen) >= s.dwWantLen) {
      // Full: nothing more is written to the caller's buffer.
      s.pGetDest = nullptr;
      if (s.hGetDone) s.hGetDone->set();
    }
  } else if (s.pDecodeBuf && s.dwDecodeSize > 0) {
    store_decode_byte(s, byte, record);
    if (flags & kFlagNotify) result = count_for_notify(s);
  }
  if (flags & kFlagDecodeMessage) PostDecodeByte(s, byte);
  if ((flags & kFlagNotify) && s.bTerm[0] != 0xFF && s.dwTermState != 2) {
    if (byte == s.bTerm[s.dwTermState]) ++s.dwTermState;
    if (s.dwTermState == 2 || (s.dwTermState == 1 && s.bTerm[1] == 0xFF)) {
      s.dwTermState = 2;
      result |= kDeliverTerminator;
    }
  }
  if (flags & kFlagKeyboard) TypeKey(byte);
  return result;
}

bool DecodeOnOpen(ConnectionSlot& s) {
  DecodeSlot& d = decode_slot(s);
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    if (!s.pDecodeBuf) {
      s.pDecodeBuf = std::make_unique<uint8_t[]>(kDefaultDecodeSize);
      s.dwDecodeSize = kDefaultDecodeSize;
    }
    EmptyDecodeBufferLocked(s);
    s.dwTermState = 0;
    s.pGetDest = nullptr;
    d.hDecodeWnd = -1;
    if (!s.hGetDone) s.hGetDone = std::make_unique<kv::Event>(true, false);
#if KV_SCAN_BUILD
    // The scan build's notify acknowledgement is manual-reset and exists
    // from the open on; the notify thread sets it after every wake-up.
    if (!s.hNotifyAck) s.hNotifyAck = std::make_unique<kv::Event>(true, false);
#endif
  }
  return StartIdleGapThread(s);
}

void DecodeOnClose(ConnectionSlot& s) {
  // The reader thread has stopped: no byte arrives any more.
  BatchOnClose(s);
  SetDecodeNotify(s, -1, KV_NOTIFY_STOP, nullptr, 0, 0, nullptr, 0);
  StopIdleGapThread(s);
  std::lock_guard<std::mutex> rx(s.csRx);
  // Freed and cleared, so a re-opened slot allocates a fresh buffer.
  s.pDecodeBuf.reset();
  s.dwDecodeSize = 0;
  EmptyDecodeBufferLocked(s);
  s.pGetDest = nullptr;
  // A GetDecodeData still waiting returns with what it has.
  if (s.hGetDone) s.hGetDone->set();
}

}  // namespace kv::proto
