// The table of 256 connection slots, handles, slot allocation and closing.
#include <mutex>

#include "connection.h"

namespace kv::proto {

namespace {

// Handles are the slot's place plus a base, so that neither -1 nor small
// integers a caller might pass by mistake designate a slot.
constexpr HConnect kHandleBase = 0x1000;

// Whoever holds the guard may change nState and dwPort of any slot.
std::mutex g_slot_guard;

std::atomic<int32_t> g_last_error{0};

ConnectionSlot* table() {
  // Static storage for the life of the process; never destroyed, so no
  // connection thread can outlive the memory it works on at exit.
  static ConnectionSlot* slots = [] {
    auto* t = new ConnectionSlot[kSlotCount];
    for (int i = 0; i < kSlotCount; ++i) t[i].index = i;
    return t;
  }();
  return slots;
}

// Decimal number that follows "COM" (the fourth character on), like atoi.
int port_number_of(std::u16string_view text) {
  long n = 0;
  for (size_t i = 3; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    n = n * 10 + (text[i] - u'0');
    if (n > 100000) break;
  }
  return static_cast<int>(n);
}

}  // namespace

HConnect ConnectionSlot::handle() const { return kHandleBase + index; }

ConnectionSlot& slot_at(int index) { return table()[index]; }

ConnectionSlot* slot_at_handle(HConnect h) {
  if (h < kHandleBase || h >= kHandleBase + kSlotCount) return nullptr;
  return &table()[h - kHandleBase];
}

ConnectionSlot* slot_from_handle(HConnect h) {
  ConnectionSlot* s = slot_at_handle(h);
#if KV_SCAN_BUILD
  // The scan build accepts only the handle of an open slot.
  if (s && s->nState.load() != kSlotOpen) return nullptr;
#endif
  return s;
}

int32_t invalid_handle() {
  g_last_error = KV_ERR_INVALID_HANDLE;
  return KV_ERR_INVALID_HANDLE;
}

void set_global_last_error(int32_t rc) { g_last_error = rc; }
int32_t global_last_error() { return g_last_error.load(); }

ConnectionSlot* AllocConnectionSlot(std::u16string_view port_text) {
  int port = port_number_of(port_text);
  if (port < 1 || port > 255) return nullptr;
  std::lock_guard<std::mutex> guard(g_slot_guard);
  ConnectionSlot* candidate = nullptr;
  for (int i = 0; i < kSlotCount; ++i) {
    ConnectionSlot& s = table()[i];
    int32_t st = s.nState.load();
    if (st == kSlotFree && !candidate) candidate = &s;
    if (st == kSlotOpen && s.dwPort.load() == static_cast<uint32_t>(port)) {
      // Opening a port again replaces its connection; the handle stays.
      CloseConnection(s, false);
      candidate = &s;
      break;
    }
  }
  if (candidate) {
    candidate->nState = kSlotAllocated;
    candidate->dwPort = static_cast<uint32_t>(port);
  }
  return candidate;
}

void ReleaseSlot(ConnectionSlot& s) {
  std::lock_guard<std::mutex> guard(g_slot_guard);
  s.nState = kSlotFree;
}

void CloseConnection(ConnectionSlot& s, bool take_guard) {
  s.dwCommRun = 0;
  if (s.hComm) {
    // Threads stop cooperatively: their waits wake on the stop request.
    StopCommThreads(s);
#if !KV_SCAN_BUILD
    // The tool build discards what is still queued in the driver; the scan
    // build closes without purging.
    s.hComm->purge(true, true);
#endif
    s.commOpen = false;
    s.hComm->close();
    DecodeOnClose(s);
#if !KV_SCAN_BUILD
    StopImageMode(s);
#endif
  }
  std::unique_lock<std::mutex> guard(g_slot_guard, std::defer_lock);
  if (take_guard) guard.lock();
  s.hComm.reset();
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    s.pCells.reset();
    s.pReadBuf.reset();
    s.pStermBuf.reset();
    s.pStermEscBuf.reset();
    s.identity[0] = '\0';
  }
  {
    std::lock_guard<std::mutex> tx(s.csTx);
    s.pTxBuf.reset();
    s.nTxIn = s.dwTxOut = 0;
  }
  {
    std::lock_guard<std::mutex> tn(s.csTunnel);
    s.pTunnelBuf.reset();
    s.dwTunnelIn = s.dwTunnelOut = 0;
  }
  s.nState = kSlotFree;
  trace("Disconnect \n");
}

}  // namespace kv::proto
