// The receive parser: turns received blocks into receive cells, finds and
// checks frames, acknowledges device frames, wakes the reply search, and
// hands plain bytes and decode-data frames to decode delivery.
//
// Each received byte becomes one cell (an escape prefix only marks the cell
// that the next byte fills). Frames are recognised by their flags; a frame
// that fails its check loses its cells' "has byte" flag so nothing matches or
// delivers it, and its closing flag opens the next frame.
#include <algorithm>
#include <cstring>

#include "connection.h"
#include "platform/clock.h"

namespace kv::proto {

namespace {

constexpr int32_t kCells = static_cast<int32_t>(kCellRingSize);
inline int32_t next(int32_t i) { return (i + 1) % kCells; }
inline int32_t add(int32_t i, int32_t n) { return (i + n) % kCells; }

// The fixed 9-byte frames compared against raw blocks.
constexpr uint8_t kBatchHead[9] = {0x7E, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03, 0x7E};
constexpr uint8_t kBatchEnd[9] = {0x7E, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 0x7E};

void send_ack(ConnectionSlot& s, bool good) {
  // Raw: an acknowledgement neither disturbs a waiting transaction's search
  // nor pauses the reader thread.
  SendFrameRaw(s, command(FrameHead{static_cast<uint8_t>(good ? 0x91 : 0x90), 0x00, 0x00, 0x00}));
}

// Moves nCellIn on; the new cell starts with the carried flags. When the ring
// is full the oldest undelivered cell is lost.
void advance_cell(ConnectionSlot& s) {
  s.nCellIn = next(s.nCellIn);
  s.pCells[s.nCellIn].flags = s.wCarry;
  if (s.nCellIn == s.nCellOut) s.nCellOut = next(s.nCellOut);
}

// Hands every plain byte from nCellOut up to nCellIn to decode delivery.
// Returns false when the thread was asked to stop while waiting for the
// notify thread.
bool deliver_pending(ConnectionSlot& s, std::unique_lock<std::mutex>& rx, bool batch) {
  while (s.nCellOut != s.nCellIn) {
    ReceiveCell c = s.pCells[s.nCellOut];
    s.nCellOut = next(s.nCellOut);
    if ((c.flags & (kCellHasByte | kCellPlain)) != (kCellHasByte | kCellPlain)) continue;
    const int r = DeliverDecodeByte(s, c.byte, batch);
    // A batch transfer has no terminator; a full buffer is handed over in
    // either mode, before a byte more could overwrite what waits.
    const bool hand_over = (r & kDeliverChunkFull) || (!batch && (r & kDeliverTerminator));
    if (hand_over && s.hNotifyEvent && s.hNotifyAck) {
      // Hand the waiting bytes to the notify thread before parsing on, so a
      // decode ends exactly at its terminator and a full buffer loses nothing.
      // The thread answers once it has copied them.
      s.hNotifyAck->reset();
      s.bNotifyAckWanted = true;
      s.bReaderHeld = true;
      s.hNotifyEvent->set();
      rx.unlock();
      int w = s.hNotifyAck->wait(kv::kInfinite);
      rx.lock();
      s.bNotifyAckWanted = false;
      s.bReaderHeld = false;
      // The line is heard again: a batch upload's silence counts from now.
      if (batch && s.hBatchActivity) s.hBatchActivity->set();
      if (w == kv::kWaitStopped || !s.pCells) return false;
      // An upload began meanwhile: what is left of this block came before
      // its head frame and is no record of it. The decodes waiting were
      // dropped as it took decode notify over. In batch mode it says a new
      // start ended this upload while its records waited: they belong to
      // neither, and the rest of this upload is passed over.
      if ((s.dwTranMode.load() && s.dwTranState.load() == 0) || s.batchDrain) {
        s.nCellOut = s.nCellIn;
        return true;
      }
    } else if (batch && s.hNotifyEvent) {
      s.hNotifyEvent->set();
    }
  }
  return true;
}

// Checks the frame whose closing flag is the cell at nCellIn. 1 good, 0 bad.
bool CheckFrame(ConnectionSlot& s) {
  const ReceiveCell* cells = s.pCells.get();
  int32_t first = next(s.nFrameStart);
  int32_t n = (s.nCellIn - first + kCells) % kCells;  // cells between the flags
  auto at = [&](int32_t k) { return cells[add(first, k)].byte; };
  if (n + 1 <= 7 || s.dwFrameCells >= kCellRingSize - 1) {
#if KV_SCAN_BUILD
    // The scan build answers every bad frame; two flags in a row are no frame.
    if (n > 0) send_ack(s, false);
#endif
    return false;
  }
  const uint8_t pad = at(3);
  bool good;
#if KV_SCAN_BUILD
  const bool crc = false;  // the scan build always checks the XOR byte
#else
  const bool crc = (pad & kPadCrc16) != 0;
#endif
  if (crc) {
    if (n < 8) {
      good = false;
    } else {
      uint16_t sum = 0;
      for (int32_t k = 0; k < n - 2; ++k) {
        sum ^= static_cast<uint16_t>(at(k)) << 8;
        for (int bit = 0; bit < 8; ++bit)
          sum = (sum & 0x8000) ? static_cast<uint16_t>((sum << 1) ^ 0x1021) : static_cast<uint16_t>(sum << 1);
      }
      good = sum == static_cast<uint16_t>(at(n - 2) << 8 | at(n - 1));
    }
  } else {
    uint8_t x = 0;
    for (int32_t k = 0; k < n - 1; ++k) x ^= at(k);
    good = x == at(n - 1);
  }
#if KV_SCAN_BUILD
  if (good ? (pad & kPadAckRequest) != 0 : true) send_ack(s, good);
#else
  if (pad & kPadAckRequest) send_ack(s, good);
#endif
  if (good && at(0) == 0x0E && at(1) == 0x00 && pad == 0x00) {
    // A NAK's data bytes reach decode delivery; the frame still answers the search.
    int32_t len = at(4) << 8 | at(5);
    int32_t avail = n - 6 - 1;
    if (len > avail) len = avail;
    for (int32_t k = 0; k < len; ++k) s.pCells[add(first, 6 + k)].flags |= kCellPlain;
  }
  return good;
}

// A checked frame 14 00 00 00 is decode data: every cell of it, flags and
// header included, is marked for delivery.
bool TakeDataFrame(ConnectionSlot& s) {
  const ReceiveCell* cells = s.pCells.get();
  int32_t first = next(s.nFrameStart);
  if (cells[first].byte != 0x14 || cells[add(first, 1)].byte != 0x00 || cells[add(first, 2)].byte != 0x00 ||
      cells[add(first, 3)].byte != 0x00)
    return false;
  for (int32_t i = s.nFrameStart; i != s.nCellIn; i = next(i)) s.pCells[i].flags = kCellHasByte | kCellPlain;
  return true;
}

void open_frame_here(ConnectionSlot& s) {
  s.pCells[s.nCellIn].flags = kCellHasByte | kCellOpenFlag;
  s.nFrameStart = s.nCellIn;
  s.dwFrameCells = 0;
  s.wCarry = kCellInFrame;
}

// Whether the n (< 9) bytes at `b` begin an end frame or, with `head_too`,
// a head frame.
bool begins_batch_frame(const uint8_t* b, size_t n, bool head_too) {
  return std::memcmp(b, kBatchEnd, n) == 0 || (head_too && std::memcmp(b, kBatchHead, n) == 0);
}

// Under csRx: a record byte for decode delivery.
void store_record(ConnectionSlot& s, uint8_t b) {
  ReceiveCell& c = s.pCells[s.nCellIn];
  c.byte = b;
  c.flags = kCellHasByte | kCellPlain;
  s.wCarry = 0;
  advance_cell(s);
}

// Under csRx: the line is back to ordinary input, or to a start waiting for
// its head frame. No frame is open whatever bytes went before: the next one
// begins with its own flag.
void leave_batch_locked(ConnectionSlot& s) {
  s.batchDrain = false;
  s.batchHeldLen = 0;
  s.wCarry = 0;
  s.dwFrameCells = 0;
  s.pCells[s.nCellIn].flags = 0;
}

// A read may cut a head or end frame anywhere: the bytes at a block's end
// that begin one are held back, and the next block goes on from them. Bytes
// that only began like a frame are records, in their place.
//
// Until the upload's own head frame has come (transfer state 0), what the
// scanner sends is no record of it (its last decodes) and is dropped; the
// first head frame begins it. Once it has come, a head frame is records
// like any other bytes.
//
// While an upload no start takes is passed over (batchDrain), everything is
// dropped and only its end frame is looked for: a head frame's bytes in it
// are its records. The end frame gives the line back to ordinary input from
// the byte after it, or to a start that waits for its head frame meanwhile.
// Returns how much of the block it took: the rest is ordinary input.
size_t parse_batch(ConnectionSlot& s, const uint8_t* block, size_t len, std::unique_lock<std::mutex>& rx) {
  trace("Batch mode\n");
  if (s.hBatchActivity) s.hBatchActivity->set();
  uint8_t held[sizeof s.batchHeld];
  const size_t nheld = s.batchHeldLen;
  std::memcpy(held, s.batchHeld, nheld);
  s.batchHeldLen = 0;
  const size_t total = nheld + len;
  auto at = [&](size_t j) { return j < nheld ? held[j] : block[j - nheld]; };
  // The rest of the block after byte i is ordinary input (held bytes never
  // follow an end frame: one begins at the first of them).
  auto rest_is_normal = [&](size_t i) { return std::max(i + 1, nheld) - nheld; };
  for (size_t i = 0; i < total; ++i) {
    const uint8_t b = at(i);
    const bool passing_over = s.batchDrain;
    const bool before_head = !passing_over && s.dwTranState.load() == 0;
    if (b == kFrameFlag) {
      uint8_t w[9];
      const size_t n = std::min<size_t>(9, total - i);
      for (size_t k = 0; k < n; ++k) w[k] = at(i + k);
      if (n < 9 && begins_batch_frame(w, n, before_head)) {
        std::memcpy(s.batchHeld, w, n);
        s.batchHeldLen = static_cast<uint32_t>(n);
        break;
      }
      if (n == 9 && std::memcmp(w, kBatchEnd, 9) == 0) {
        i += 8;
        if (passing_over) {
          trace("Batch passed over\n");
          leave_batch_locked(s);
          if (s.dwTranMode.load() != 0) continue;  // a start waits for its head frame
          return rest_is_normal(i);
        }
        if (before_head) continue;
        // The records before it go to decode delivery first (the parser may
        // wait for the notify thread here).
        if (!deliver_pending(s, rx, true)) return len;
        if (s.batchDrain || s.dwTranState.load() == 0) {
          // Ended meanwhile: by a new start, which passes the rest of it
          // over up to here, or by its watcher.
          leave_batch_locked(s);
          if (s.dwTranMode.load() != 0) continue;  // that start waits for its head frame
          return rest_is_normal(i);
        }
        s.dwTranMode = 0;
        trace("Batch End\n");
        // What waits for notify now is the last of the records: it goes out
        // at once, and the bytes after the end frame are no records. They
        // wait for the caller's own notify, given back as the upload ends.
        s.bNotifyCapped = true;
        s.dwNotifyCap = s.dwNotifyCount;
        if (s.hNotifyEvent && s.dwNotifyCap > 0) s.hNotifyEvent->set();
        return rest_is_normal(i);
      }
      if (before_head && n == 9 && std::memcmp(w, kBatchHead, 9) == 0) {
        i += 8;
        uint32_t idle = 0;
        if (s.dwTranState.compare_exchange_strong(idle, 2)) s.hReplyEvent->set();
        continue;
      }
    }
    if (passing_over || before_head) continue;
    store_record(s, b);
  }
  deliver_pending(s, rx, true);
  return len;
}

// Whether the good frame that closed at nCellIn is an upload's head frame.
bool is_head_frame(const ConnectionSlot& s) {
  const ReceiveCell* cells = s.pCells.get();
  const int32_t f = next(s.nFrameStart);
  return cells[f].byte == 0x01 && cells[add(f, 1)].byte == 0x02 && cells[add(f, 2)].byte == 0x00 &&
         cells[add(f, 3)].byte == 0x00 && (s.nCellIn - f + kCells) % kCells == 7;
}

// Normal mode: frames, replies and decode data. Returns how much of the
// block it took: the rest is an upload passed over.
size_t parse_normal(ConnectionSlot& s, const uint8_t* block, size_t len, std::unique_lock<std::mutex>& rx) {
  for (size_t i = 0; i < len; ++i) {
    const uint8_t b = block[i];
    ReceiveCell& c = s.pCells[s.nCellIn];
    if (b == kEscapePrefix) {
      c.flags |= kCellEscaped;  // the next byte fills this cell
      continue;
    }
    c.byte = b;
    c.flags |= kCellHasByte;
    s.wCarry = 0;
    if (b == kFrameFlag && (c.flags & kCellInFrame)) {
      c.flags = kCellHasByte | kCellCloseFlag;
      if (!CheckFrame(s)) {
        for (int32_t k = s.nFrameStart; k != s.nCellIn; k = next(k)) s.pCells[k].flags &= ~kCellHasByte;
        open_frame_here(s);
      } else if (TakeDataFrame(s)) {
        c.flags = kCellHasByte | kCellPlain;
      } else if (s.dwTranMode.load() == 0 && is_head_frame(s)) {
        // An upload no start waits for: the answer to one that gave up on
        // it. The decodes before it are the caller's; it is passed over.
        advance_cell(s);
        if (!deliver_pending(s, rx, false)) return len;
        trace("Batch passed over from its head\n");
        PassOverUploadLocked(s);
        return i + 1;
      } else {
#if !KV_SCAN_BUILD
        const ReceiveCell* cells = s.pCells.get();
        int32_t f = next(s.nFrameStart);
        const uint8_t cmd = cells[f].byte, sub = cells[add(f, 1)].byte, sub2 = cells[add(f, 2)].byte;
        const uint32_t flags = s.dwFlags.load();
        if ((flags & kFlagImageMode) && cmd == 0x0F && sub == 0x1A && sub2 == 0x00) {
          if (s.hImageReady) s.hImageReady->set();
          if (s.hImageNotify) s.hImageNotify->set();
        } else if ((flags & kFlagImagePending) && cmd == 0x0F && sub == 0x1A && sub2 == 0x02) {
          TakeImageData(s);
        } else {
          s.hReplyEvent->set();
        }
#else
        s.hReplyEvent->set();
#endif
      }
    } else if (b == kFrameFlag) {
      open_frame_here(s);
    } else {
      if (c.flags & kCellEscaped) {
        c.byte = unescape_code(b);
        if (!(c.flags & kCellInFrame)) c.flags |= kCellPlain;
      }
      if (c.flags & kCellInFrame)
        s.wCarry = kCellInFrame;
      else if (!(c.flags & 0x7E))
        c.flags |= kCellPlain;  // a plain byte outside any frame is decode data
    }
    advance_cell(s);
    if (s.wCarry & kCellInFrame) ++s.dwFrameCells;
  }

  // Plain bytes wait while a frame is open, so that a frame's data split over
  // blocks is still delivered once it closes.
  if (!(s.pCells[s.nCellIn].flags & kCellInFrame)) {
    if (!deliver_pending(s, rx, false)) return len;
  }
  if (s.hNotifyEvent && s.dwNotifyCount > 0) s.hNotifyEvent->set();
  return len;
}

// A block, or the rest of one, from the mode given on: the line may go from
// ordinary input to an upload passed over and back any number of times.
void parse_from(ConnectionSlot& s, const uint8_t* block, size_t len, std::unique_lock<std::mutex>& rx, bool batch) {
  size_t done = 0;
  do {
    done += batch ? parse_batch(s, block + done, len - done, rx) : parse_normal(s, block + done, len - done, rx);
    batch = !batch;
  } while (done < len);
}

}  // namespace

void ResetReceiveState(ConnectionSlot& s) {
  s.nCellIn = s.nCellOut = s.nReplyFrom = s.nFrameStart = 0;
  s.wCarry = 0;
  s.dwFrameCells = 0;
  s.batchHeldLen = 0;
  s.batchDrain = false;
  if (s.pCells) s.pCells[0].flags = 0;
}

void PassOverUploadLocked(ConnectionSlot& s) {
  s.batchDrain = true;
  s.batchQuietAt = kv::clock::deadline(kBatchSilenceMs);  // the silence that ends it counts from here
}

void ReleaseBatchHeldLocked(ConnectionSlot& s, bool records) {
  const uint32_t n = s.batchHeldLen;
  s.batchHeldLen = 0;
  if (!records || n == 0 || !s.pCells) return;
  for (uint32_t k = 0; k < n; ++k) store_record(s, s.batchHeld[k]);
  // A parser that waits for the notify thread delivers them after what it holds.
  if (s.bReaderHeld) return;
  // No wait for the notify thread here: a few bytes, taken within its gap.
  while (s.nCellOut != s.nCellIn) {
    const ReceiveCell c = s.pCells[s.nCellOut];
    s.nCellOut = next(s.nCellOut);
    if ((c.flags & (kCellHasByte | kCellPlain)) == (kCellHasByte | kCellPlain)) DeliverDecodeByte(s, c.byte, true);
  }
  if (s.hNotifyEvent) s.hNotifyEvent->set();
}

void onCommReceiveData(ConnectionSlot& s, const uint8_t* block, size_t len) {
  if (trace_on()) {
    trace("onCommReceiveData\n");
    for (size_t i = 0; i < len; ++i) trace("%02x ", block[i]);
    trace("\n");
  }
  if (s.dwTunnelMode.load()) {
    std::lock_guard<std::mutex> tn(s.csTunnel);
    if (!s.pTunnelBuf) return;
    for (size_t i = 0; i < len; ++i) {
      s.pTunnelBuf[s.dwTunnelIn] = block[i];
      s.dwTunnelIn = (s.dwTunnelIn + 1) % s.dwTunnelSize;
      if (s.dwTunnelIn == s.dwTunnelOut) s.dwTunnelOut = (s.dwTunnelOut + 1) % s.dwTunnelSize;
    }
    if (s.dwTunnelIn != s.dwTunnelOut) s.hTunnelEvent->set();
    return;
  }

  std::unique_lock<std::mutex> rx(s.csRx);
  if (!s.pCells) return;
  if (s.batchDrain) {
    if (std::chrono::steady_clock::now() >= s.batchQuietAt) {
      // The scanner fell silent: the upload passed over is over.
      leave_batch_locked(s);
    } else {
      s.batchQuietAt = kv::clock::deadline(kBatchSilenceMs);
    }
  }
  // A block that goes on from held-back bytes does not start a frame.
  const bool ack_block = len >= 9 && block[0] == kFrameFlag && block[8] == kFrameFlag &&
                         (block[1] == 0x0F || block[1] == 0x0E) && s.batchHeldLen == 0;
  if ((s.dwTranMode.load() || s.batchDrain) && !ack_block) {
    parse_from(s, block, len, rx, true);
    return;
  }
  if (s.batchHeldLen > 0) {
    // Held back while a start waited, which then gave up: they may begin
    // the head frame of the upload it asked for, which this block goes on.
    uint8_t held[sizeof s.batchHeld];
    const size_t nheld = s.batchHeldLen;
    std::memcpy(held, s.batchHeld, nheld);
    s.batchHeldLen = 0;
    parse_normal(s, held, nheld, rx);
    parse_from(s, block, len, rx, s.dwTranMode.load() || s.batchDrain);
    return;
  }
  parse_from(s, block, len, rx, false);
}

}  // namespace kv::proto
