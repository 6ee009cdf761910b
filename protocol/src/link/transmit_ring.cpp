// The transmit ring: callers queue bytes, the writer thread sends them.
//
// Queued bytes are never given up: when the ring has no room, QueueTransmit
// waits for the writer up to the write deadline and then fails. The writer
// sends the bytes between dwTxOut and nTxIn and moves dwTxOut only over what
// the port took, so nothing overwrites bytes in flight.
#include <cstring>

#include "connection.h"
#include "platform/clock.h"

namespace kv::proto {

namespace {
uint32_t used_bytes(const ConnectionSlot& s) { return (s.nTxIn + s.dwTxSize - s.dwTxOut) % s.dwTxSize; }
}  // namespace

bool QueueTransmit(ConnectionSlot& s, const uint8_t* bytes, size_t count) {
  if (count == 0) return true;
  if (!bytes || count >= kTxRingSize) return false;
  const uint64_t deadline = kv::clock::now_ms() + write_deadline_ms(count);
  std::unique_lock<std::mutex> tx(s.csTx);
  for (;;) {
    if (!s.commOpen.load() || !s.pTxBuf) return false;
    uint32_t room = s.dwTxSize - 1 - used_bytes(s);
    if (room >= count) break;
    s.hTxRoom->reset();
    tx.unlock();
    uint64_t now = kv::clock::now_ms();
    if (now >= deadline) return false;
    if (s.hTxRoom->wait(static_cast<uint32_t>(deadline - now)) == kv::kWaitStopped) return false;
    tx.lock();
  }
  uint8_t* ring = s.pTxBuf.get();
  size_t first = std::min<size_t>(count, s.dwTxSize - s.nTxIn);
  std::memcpy(ring + s.nTxIn, bytes, first);
  std::memcpy(ring, bytes + first, count - first);
  s.nTxIn = static_cast<uint32_t>((s.nTxIn + count) % s.dwTxSize);
  s.hTxEvent->set();
  return true;
}

void TransmitLoop(ConnectionSlot& s) {
  while (s.dwCommRun.load()) {
    if (s.hTxEvent->wait(kv::kInfinite) == kv::kWaitStopped) break;
    uint32_t out, len;
    {
      std::lock_guard<std::mutex> tx(s.csTx);
      if (s.nTxIn == s.dwTxOut) {
        s.hTxEvent->reset();
        continue;
      }
      out = s.dwTxOut;
      len = s.nTxIn > out ? s.nTxIn - out : s.dwTxSize - out;
    }
    // The ring region [out, out + len) belongs to this thread until dwTxOut moves.
    const kv::PortResult wrote = s.hComm->write(s.pTxBuf.get() + out, len, write_deadline_ms(len));
    const int n = wrote.count();
    if (n == 0) {
      if (kv::stop_requested()) break;
      // The port took nothing before the deadline: wait until it takes bytes.
      s.note_port_failure(s.hComm->wait_writable(write_deadline_ms(0)));
      continue;
    }
    s.note_port_failure(wrote);
    // A failed write drops the bytes it was given.
    uint32_t done = n < 0 ? len : static_cast<uint32_t>(n);
    {
      std::lock_guard<std::mutex> tx(s.csTx);
      s.dwTxOut = (out + done) % s.dwTxSize;
      if (s.nTxIn == s.dwTxOut) s.hTxEvent->reset();
    }
    s.hTxRoom->set();
    if (n < 0 && kv::stop_requested()) break;
  }
}

}  // namespace kv::proto
