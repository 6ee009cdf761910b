// A connection slot set up as if its port were open, but with no port and no
// threads, for feeding received blocks to the parser directly (the link
// tests' fixture and the receive parser's fuzz target).
#pragma once
#include <memory>

#include "connection.h"

namespace kv::proto::test {

// The last slot of the table, emptied and marked open. Buffers already there
// are kept (their contents do not matter once the indices are reset).
inline ConnectionSlot& set_up_detached_slot() {
  ConnectionSlot& s = slot_at(kSlotCount - 1);
  s.hTunnelEvent = std::make_unique<kv::Event>(true, false);
  s.hReplyEvent = std::make_unique<kv::Event>(true, false);
  s.hTxEvent = std::make_unique<kv::Event>(true, false);
  s.hTxRoom = std::make_unique<kv::Event>(true, false);
  s.hGapEvent = std::make_unique<kv::Event>(false, false);
  s.hByteEvent = std::make_unique<kv::Event>(false, false);
  if (!s.pTunnelBuf) s.pTunnelBuf = std::make_unique<uint8_t[]>(kTunnelRingSize);
  s.dwTunnelIn = s.dwTunnelOut = 0;
  s.dwTunnelMode = 0;
  if (!s.pTxBuf) s.pTxBuf = std::make_unique<uint8_t[]>(kTxRingSize);
  s.nTxIn = s.dwTxOut = 0;
  if (!s.pCells) s.pCells = std::make_unique<ReceiveCell[]>(kCellRingSize);
  ResetReceiveState(s);
  if (!s.pDecodeBuf || s.dwDecodeSize != kDefaultDecodeSize) {
    s.pDecodeBuf = std::make_unique<uint8_t[]>(kDefaultDecodeSize);
    s.dwDecodeSize = kDefaultDecodeSize;
  }
  s.nDecodeIn = s.nDecodeOut = s.nDecodeCount = 0;
  s.dwTranMode = 0;
  s.dwTranState = 0;
  s.dwFlags = 0;
  s.dwCmdPause = 0;
  s.dwNakPause = 50;
  s.nReplyTimeout = -1;
  s.dwNakCode = 0;
  s.commOpen = true;
  s.nState = kSlotOpen;
  return s;
}

// Back to a free slot.
inline void release_detached_slot(ConnectionSlot& s) {
  s.commOpen = false;
  s.nState = kSlotFree;
}

}  // namespace kv::proto::test
