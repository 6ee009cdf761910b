// A connection slot set up as if its port were open, but with no port and
// no threads: tests feed received blocks to the parser directly and read what
// the library queued for sending from the transmit ring.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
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

  // Decode bytes delivered since the last call, an upload's records too
  // (which GetDecodeData passes over); empties the decode buffer. The tests'
  // bytes never go round the ring.
  std::vector<uint8_t> delivered() {
    std::lock_guard<std::mutex> rx(s.csRx);
    std::vector<uint8_t> out(s.pDecodeBuf.get(), s.pDecodeBuf.get() + s.nDecodeIn);
    s.nDecodeIn = s.nDecodeOut = s.nDecodeCount = 0;
    return out;
  }

  // An upload's stream fed as the reads may cut it: in two or three blocks,
  // cut at every place, each time on a fresh slot, in batch mode (a start
  // waits for its head frame) or, with `waiting` false, in ordinary mode.
  // `check` runs after each; the walk stops at the first failure.
  void feed_batch_cut_everywhere(const std::vector<uint8_t>& stream, const std::function<void()>& check,
                                 bool waiting = true) {
    auto piece = [&](size_t from, size_t to) {
      return std::vector<uint8_t>(stream.begin() + static_cast<long>(from), stream.begin() + static_cast<long>(to));
    };
    for (size_t p = 1; p < stream.size(); ++p) {
      for (size_t q = p; q < stream.size(); ++q) {
        SCOPED_TRACE("cut at " + std::to_string(p) + " and " + std::to_string(q));
        set_up_detached_slot();
        s.dwTranMode = waiting ? 1 : 0;
        feed(piece(0, p));
        if (q > p) feed(piece(p, q));
        feed(piece(q, stream.size()));
        check();
        if (HasFailure()) return;
      }
    }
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
