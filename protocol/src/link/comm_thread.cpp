// Opening a connection's port, and its reader and writer threads.
//
// The reader thread blocks in the port read and hands every block to the
// receive parser; the writer thread blocks on the transmit event and writes
// the ring to the port. Both stop cooperatively when the connection closes.
#include <algorithm>
#include <mutex>
#include <string>

#include "connection.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/port_failure.h"

namespace kv::proto {

namespace {

void ReceiveLoop(ConnectionSlot& s) {
  trace("CommThread start\n");
  uint8_t* buf = s.pReadBuf.get();
  while (s.dwCommRun.load()) {
    const kv::PortResult got = s.hComm->read(buf, kReadBufSize, kv::kInfinite);
    const int n = got.count();
    if (n > 0) {
      HandReceivedBlock(s, buf, static_cast<size_t>(n));
    } else if (n < 0) {
      // The device failed or vanished: the connection stays open, but
      // nothing more is received and transactions end without a reply.
      // Why is kept for whoever tells the user.
      s.note_port_failure(got);
      // An upload under way ends now, told as a closed connection, and so
      // does the start of one waiting for its head frame.
      std::lock_guard<std::mutex> rx(s.csRx);
      if (s.hBatchActivity) s.hBatchActivity->set();
      if (s.dwTranMode.load()) s.hReplyEvent->set();
      break;
    } else if (kv::stop_requested()) {
      break;
    }
  }
}

template <typename T>
void make_once(std::unique_ptr<T>& p, bool manual) {
  if (!p) p = std::make_unique<T>(manual, false);
}

}  // namespace

// The cell ring was sized for a port whose driver queue holds 8192 bytes. A
// port here holds far more, and a reader that falls behind on a loaded
// machine takes it in one read: parsed whole, the block would overrun the
// ring and lose plain bytes before they are delivered. Pieces of half the
// ring are each delivered at their end, as blocks of that size would be.
void HandReceivedBlock(ConnectionSlot& s, const uint8_t* block, size_t len) {
  constexpr size_t kPiece = kCellRingSize / 2;
  while (len > 0) {
    const size_t n = std::min(len, kPiece);
    onCommReceiveData(s, block, n);
    block += n;
    len -= n;
  }
}

std::string connection_port_failure(HConnect h) {
  ConnectionSlot* s = slot_from_handle(h);
  return s ? s->port_failure() : std::string();
}

ConnectionSlot* InitComm(std::u16string_view port_text, std::string* why) {
  std::string narrow = kv::text::to_utf8(port_text);
  trace("InitComm : %s\n", narrow.c_str());
  if (why) why->clear();
  ConnectionSlot* sp = AllocConnectionSlot(port_text);
  if (!sp) {
    trace("Create com fail %s\n", narrow.c_str());
    return nullptr;
  }
  ConnectionSlot& s = *sp;
  kv::PortResult opened;
  std::unique_ptr<kv::SerialPort> port = kv::SerialPort::open(narrow, &opened);
  if (!port) {
    if (why) *why = opened.describe();
    trace("Create com fail %s\n", narrow.c_str());
    ReleaseSlot(s);
    return nullptr;
  }
  trace("Create com success\n");
  port->purge(true, true);
  s.portFailure.set({});

  // Events live as long as the slot: a caller still waiting on one while
  // another thread closes the connection never touches freed memory.
  make_once(s.hTunnelEvent, true);
  make_once(s.hReplyEvent, true);
  make_once(s.hTxEvent, true);
  make_once(s.hTxRoom, true);
  make_once(s.hGapEvent, false);
  make_once(s.hByteEvent, false);
  s.hTunnelEvent->reset();
  s.hReplyEvent->reset();
  s.hTxEvent->reset();
  s.hTxRoom->reset();

  s.pReadBuf = std::make_unique<uint8_t[]>(kReadBufSize);
  {
    std::lock_guard<std::mutex> tn(s.csTunnel);
    s.pTunnelBuf = std::make_unique<uint8_t[]>(kTunnelRingSize);
    s.dwTunnelSize = kTunnelRingSize;
    s.dwTunnelIn = s.dwTunnelOut = 0;
    s.dwTunnelMode = 0;
  }
  {
    std::lock_guard<std::mutex> tx(s.csTx);
    s.pTxBuf = std::make_unique<uint8_t[]>(kTxRingSize);
    s.dwTxSize = kTxRingSize;
    s.nTxIn = s.dwTxOut = 0;
  }
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    s.pCells = std::make_unique<ReceiveCell[]>(kCellRingSize);
    s.pStermBuf = std::make_unique<uint8_t[]>(kStermBufSize);
    s.pStermEscBuf = std::make_unique<uint8_t[]>(kStermEscBufSize);
    s.dwStermBufSize = kStermBufSize;
    ResetReceiveState(s);
  }
  s.dwTranMode = 0;
  s.dwTranState = 0;

  s.hComm = std::move(port);
  s.dwCommRun = 1;
  s.commOpen = true;
  if (!DecodeOnOpen(s)) {
    StopCommThreads(s);
    s.hComm->close();
    CloseConnection(s, true);
    return nullptr;
  }
  s.hCommThread.start([&s] { ReceiveLoop(s); });
  s.hTxThread.start([&s] { TransmitLoop(s); });
  s.nState = kSlotOpen;
  return &s;
}

void StopCommThreads(ConnectionSlot& s) {
  {
    std::lock_guard<std::mutex> tx(s.csTx);
    s.commOpen = false;
  }
  s.dwCommRun = 0;
  // Wake whoever waits for ring room or a reply on this connection.
  if (s.hTxRoom) s.hTxRoom->set();
  if (s.hReplyEvent) s.hReplyEvent->set();
  s.hCommThread.request_stop();
  s.hTxThread.request_stop();
  if (s.hComm) s.hComm->cancel();
  s.hCommThread.join();
  s.hTxThread.join();
  // A reply search checks the port and resets the event under csRx: one that
  // saw the port still open just before the set above is woken here.
  if (s.hReplyEvent) {
    std::lock_guard<std::mutex> rx(s.csRx);
    s.hReplyEvent->set();
  }
}

}  // namespace kv::proto
