// Every connection slot as if it never held a connection, and the handshake
// on: what a slot keeps from an earlier test's connection (its pauses and
// reply time-out, the wake-up callback, the model flags identification sets
// and never clears, the decode delivery flags) would change the next test's
// timings and answers.
#pragma once
#include "connection.h"
#include "protocol/api_connection.h"

namespace kv::proto::test {

inline void reset_slots_as_new() {
  for (int i = 0; i < kSlotCount; ++i) {
    ConnectionSlot& s = slot_at(i);
    s.dwCmdPause = 0;
    s.dwNakPause = 0;
    s.nReplyTimeout = -1;
    s.pfnWakeup = nullptr;
    s.dwSeFmModel = 0;
    s.bBluetooth = 0;
    s.dwFlags &= ~(kFlagKeyboard | kFlagDecodeMessage);
  }
  ConnectionHandshaking(1);
}

}  // namespace kv::proto::test
