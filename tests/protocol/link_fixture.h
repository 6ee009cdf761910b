// A connection slot set up as if its port were open, but with no port and
// no threads: tests feed received blocks to the parser directly and read what
// the library queued for sending from the transmit ring.
#pragma once
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "connection.h"
#include "detached_slot.h"
#include "platform/clock.h"

namespace kv::proto::test {

inline std::vector<uint8_t> B(std::initializer_list<int> l) {
  std::vector<uint8_t> v;
  for (int b : l) v.push_back(static_cast<uint8_t>(b));
  return v;
}

class DetachedSlot : public ::testing::Test {
 protected:
  ConnectionSlot& s = slot_at(kSlotCount - 1);

  void SetUp() override { set_up_detached_slot(); }
  void TearDown() override {
    release_detached_slot(s);
    kv::clock::set_scale(1);
  }

  void feed(const std::vector<uint8_t>& block) { onCommReceiveData(s, block.data(), block.size()); }

  // Everything queued for sending so far; empties the ring.
  std::vector<uint8_t> sent() {
    std::lock_guard<std::mutex> tx(s.csTx);
    std::vector<uint8_t> out;
    while (s.dwTxOut != s.nTxIn) {
      out.push_back(s.pTxBuf[s.dwTxOut]);
      s.dwTxOut = (s.dwTxOut + 1) % s.dwTxSize;
    }
    s.hTxEvent->reset();
    return out;
  }

  // Decode bytes delivered so far; empties the decode buffer.
  std::vector<uint8_t> delivered() {
    std::lock_guard<std::mutex> rx(s.csRx);
    std::vector<uint8_t> out;
    while (s.nDecodeCount > 0) {
      out.push_back(s.pDecodeBuf[s.nDecodeOut]);
      s.nDecodeOut = static_cast<int32_t>((s.nDecodeOut + 1) % s.dwDecodeSize);
      --s.nDecodeCount;
    }
    return out;
  }

  // Waits (real time) until the library queued something to send.
  bool wait_sent(uint32_t ms = 2000) {
    for (uint32_t i = 0; i < ms; ++i) {
      {
        std::lock_guard<std::mutex> tx(s.csTx);
        if (s.nTxIn != s.dwTxOut) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

}  // namespace kv::proto::test
