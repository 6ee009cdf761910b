// Transactions: send one frame, find the frame that answers it among the
// received cells, then pause for the link.
//
// The reply search looks only at complete frames that passed their check
// (a frame still being received is looked at again later), and it blocks on
// the reply event between passes instead of polling.
#include <algorithm>
#include <cstring>
#include <vector>

#include "connection.h"
#include "platform/clock.h"

namespace kv::proto {

namespace {

constexpr int32_t kCells = static_cast<int32_t>(kCellRingSize);
inline int32_t next(int32_t i) { return (i + 1) % kCells; }

CommandDescriptor from_row(const CommandRow* row, std::string_view name) {
  CommandDescriptor d;
  if (!row) return d;  // valid stays false: the transaction fails with 5
  (void)name;
  d.name = row->name;
  d.head = row->head;
  d.length = row->length;
  d.valid = true;
  return d;
}

// Searches the cells from nReplyFrom to nCellIn for `rep`. Called under csRx.
// 1 found (data copied), 2 only a DTH_NAK found, 0 nothing yet.
int MatchReply(ConnectionSlot& s, CommandDescriptor& rep) {
  if (!s.pCells) return 0;
  const ReceiveCell* cells = s.pCells.get();
  bool nak = false;
  int32_t i = s.nReplyFrom;
  while (i != s.nCellIn) {
    if ((cells[i].flags & (kCellHasByte | kCellOpenFlag)) != (kCellHasByte | kCellOpenFlag)) {
      i = next(i);
      s.nReplyFrom = i;
      continue;
    }
    // Find the closing flag; until it arrives the frame is not looked at.
    const int32_t open = i;
    int32_t j = next(open);
    int32_t n = 0;
    while (j != s.nCellIn && !(cells[j].flags & kCellCloseFlag)) {
      j = next(j);
      ++n;
    }
    if (j == s.nCellIn) {
      s.nReplyFrom = open;
      break;
    }
    auto at = [&](int32_t k) { return cells[(open + 1 + k) % kCells].byte; };
    s.nReplyFrom = next(j);
    i = s.nReplyFrom;
    if (n < 7) continue;
    const FrameHead head{at(0), at(1), at(2), at(3)};
    if (head != rep.head) {
      if (head.cmd != rep.head.cmd && head.cmd == 0x0E) {
        nak = true;
        s.dwNakCode = at(2);
      }
      continue;
    }
#if KV_SCAN_BUILD
    const int32_t check_len = 1;
#else
    const int32_t check_len = (head.pad & kPadCrc16) ? 2 : 1;
#endif
    const uint16_t announced = static_cast<uint16_t>(at(4) << 8 | at(5));
    // Copy no more than the frame carried and the caller's buffer holds.
    size_t carried = static_cast<size_t>(std::max(0, n - 6 - check_len));
    size_t copy = std::min<size_t>({announced, carried, rep.data ? rep.capacity : 0});
    for (size_t k = 0; k < copy; ++k) rep.data[k] = at(6 + static_cast<int32_t>(k));
    rep.announced = announced;
    rep.length = static_cast<uint16_t>(rep.data ? copy : std::min<size_t>(announced, carried));
    return 1;
  }
  return nak ? 2 : 0;
}

TransactResult WaitReply(ConnectionSlot& s, CommandDescriptor& rep, uint32_t timeout_ms) {
  const uint64_t deadline = kv::clock::now_ms() + timeout_ms;
  for (;;) {
    {
      std::lock_guard<std::mutex> rx(s.csRx);
      // An upload's start waits in batch mode: its head frame is its answer,
      // and a port that hung up or closed, or a thread asked to stop, is a
      // closed connection, as it is once the upload runs. Other transactions
      // end without a reply.
      uint32_t head_arrived = 2;
      if (s.dwTranState.compare_exchange_strong(head_arrived, 1)) return TransactResult::Reply;
      const bool batch = s.dwTranMode.load() != 0;
      if (!s.port_open()) return batch ? TransactResult::PortClosed : TransactResult::NoReply;
      if (batch && s.port_failed()) return TransactResult::PortClosed;
      s.hReplyEvent->reset();
      int r = MatchReply(s, rep);
      if (r == 1) return TransactResult::Reply;
      if (r == 2) return TransactResult::Nak;
    }
    uint64_t now = kv::clock::now_ms();
    if (now >= deadline) return TransactResult::NoReply;
    if (s.hReplyEvent->wait(static_cast<uint32_t>(deadline - now)) == kv::kWaitStopped)
      return s.dwTranMode.load() ? TransactResult::PortClosed : TransactResult::NoReply;
  }
}

bool queue_frame(ConnectionSlot& s, const CommandDescriptor& cmd) {
  const uint8_t* data = (cmd.data && cmd.length > 0) ? cmd.data : nullptr;
  const size_t data_len = data ? cmd.length : 0;
  const size_t cap = max_frame_size(data_len);
  uint8_t small[512];
  std::vector<uint8_t> big;
  uint8_t* buf = small;
  if (cap > sizeof small) {
    big.resize(cap);
    buf = big.data();
  }
  size_t n = encode_frame(cmd.head, cmd.length, data, data_len, buf, cap);
  return n > 0 && QueueTransmit(s, buf, n);
}

}  // namespace

int32_t to_result_code(TransactResult r) {
  switch (r) {
    case TransactResult::Reply: return KV_OK;
    case TransactResult::NoReply: return KV_ERR_TIMEOUT;
    case TransactResult::Nak: return KV_ERR_NAK;
    default: return KV_ERR_FAILED;
  }
}

const CommandRow* active_command_table() {
#if KV_SCAN_BUILD
  return kScanCommandTable;
#else
  return kToolCommandTable;
#endif
}

const CommandRow* find_command_row(std::string_view name) {
  return find_row(active_command_table(), kCommandTableRows, name);
}

CommandDescriptor command(std::string_view name, const void* data, size_t len) {
  CommandDescriptor d = from_row(find_command_row(name), name);
  d.data = static_cast<uint8_t*>(const_cast<void*>(data));
  d.length = static_cast<uint16_t>(std::min<size_t>(len, 0xFFFF));
  return d;
}

CommandDescriptor command(const FrameHead& head, const void* data, size_t len) {
  CommandDescriptor d;
  d.name = "";
  d.head = head;
  d.data = static_cast<uint8_t*>(const_cast<void*>(data));
  d.length = static_cast<uint16_t>(std::min<size_t>(len, 0xFFFF));
  d.valid = true;
  return d;
}

CommandDescriptor reply(std::string_view name, void* buf, size_t cap) {
  CommandDescriptor d = from_row(find_command_row(name), name);
  d.data = static_cast<uint8_t*>(buf);
  d.capacity = buf ? cap : 0;
  return d;
}

CommandDescriptor reply(const FrameHead& head, void* buf, size_t cap) {
  CommandDescriptor d = command(head);
  d.data = static_cast<uint8_t*>(buf);
  d.capacity = buf ? cap : 0;
  return d;
}

bool SendFrameRaw(ConnectionSlot& s, const CommandDescriptor& cmd) {
  return s.port_open() && cmd.valid && queue_frame(s, cmd);
}

TransactResult SendCommandAndWait(ConnectionSlot& s, const CommandDescriptor& cmd, CommandDescriptor* rep,
                                  uint32_t timeout_ms) {
  if (!s.port_open() || !cmd.valid || (rep && !rep->valid)) return TransactResult::PortClosed;
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    s.hReplyEvent->reset();
    s.nReplyFrom = s.nCellIn;  // only frames that begin from now on count
  }
  if (!queue_frame(s, cmd)) return TransactResult::PortClosed;  // nothing was sent
  TransactResult r = TransactResult::Reply;
  if (rep) {
    rep->length = 0;
    rep->announced = 0;
    uint32_t t = timeout_ms;
    if (t == 0 && s.nReplyTimeout.load() != -1) t = static_cast<uint32_t>(s.nReplyTimeout.load());
    r = t ? WaitReply(s, *rep, t) : TransactResult::NoReply;
  }
  kv::clock::sleep(r == TransactResult::Nak ? s.dwNakPause.load() : s.dwCmdPause.load());
  return r;
}

}  // namespace kv::proto
