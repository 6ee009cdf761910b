// The second-generation library's Get calls against a scripted scanner: the
// decoders of their replies, behind the transaction that finds the reply.
// The link tests' detached slot stands for the port; a scanner thread takes
// every request the library queues and answers it from the input.
//
// Input: one byte setting the model, then up to 40 steps: a byte choosing the
// Get call, one choosing its mask, then the scanner's answers to its
// requests, each a control byte and a chunk (fuzz_support.h: Input::chunk):
//   control & 3 == 0  a reply frame built on the request's head (a Get's
//                     reply command, else an acknowledgement) around the
//                     chunk; bit 2 asks for a CRC-16 check
//   control & 3 == 1  a NAK with the chunk's first byte as its code
//   control & 3 == 2  the chunk as it is, raw wire bytes
//   control & 3 == 3  silence
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "connection.h"
#include "detached_slot.h"
#include "fuzz_support.h"
#include "gen2_calls.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "protocol/frame_codec.h"
#include "protocol/kestravon.h"

using namespace kv::proto;

namespace {

using Bytes = std::vector<uint8_t>;

std::mutex g_script_lock;  // the input and the transmit ring between calls
kv::fuzz::Input g_in(nullptr, 0);
std::atomic<bool> g_stop{false};

// The first frame among the bytes the library sent.
std::optional<DecodedFrame> first_frame(const Bytes& sent) {
  const auto open = std::find(sent.begin(), sent.end(), kFrameFlag);
  if (open == sent.end()) return std::nullopt;
  const auto close = std::find(open + 1, sent.end(), kFrameFlag);
  if (close == sent.end()) return std::nullopt;
  return decode_frame(&*open, static_cast<size_t>(close - open + 1), false);
}

// A Get's reply command is the request's less 0xBF (C6 -> 07, D6 -> 17);
// anything else is acknowledged.
Bytes answer(const FrameHead& req, uint8_t control, const uint8_t* data, size_t n) {
  switch (control & 3) {
    case 0: {
      FrameHead head = req.cmd >= 0xC0 ? FrameHead{static_cast<uint8_t>(req.cmd - 0xBF), req.sub, req.sub2, 0}
                                       : FrameHead{0x0F, 0x00, 0x00, 0x00};
      if (control & 4) head.pad = kPadCrc16;
      return encode_frame(head, Bytes(data, data + n));
    }
    case 1:
      return encode_frame(FrameHead{0x0E, 0x00, n ? data[0] : uint8_t{0}, 0x00}, {});
    case 2:
      return Bytes(data, data + n);
    default:
      return {};
  }
}

// The scanner: each time the library queued bytes, the next answer.
void scanner(ConnectionSlot& s) {
  for (;;) {
    s.hTxEvent->wait();
    std::lock_guard lk(g_script_lock);
    if (g_stop) return;
    Bytes sent;
    {
      std::lock_guard<std::mutex> tx(s.csTx);
      while (s.dwTxOut != s.nTxIn) {
        sent.push_back(s.pTxBuf[s.dwTxOut]);
        s.dwTxOut = (s.dwTxOut + 1) % s.dwTxSize;
      }
      s.hTxEvent->reset();
    }
    if (sent.empty()) continue;
    const auto req = first_frame(sent);
    const uint8_t control = g_in.byte();
    size_t n = 0;
    const uint8_t* data = g_in.chunk(n);
    const Bytes wire = answer(req ? req->head : FrameHead{}, control, data, n);
    if (!wire.empty()) onCommReceiveData(s, wire.data(), wire.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A request nobody answers gives up after 4 ms.
  kv::clock::set_scale(1000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConnectionSlot& s = kv::proto::test::set_up_detached_slot();
  s.dwNakPause = 0;
  s.dwCmdPause = 0;
  {
    std::lock_guard lk(g_script_lock);
    g_in = kv::fuzz::Input(data, size);
    s.nModel = g_in.byte() % 38;
    g_stop = false;
  }
  std::thread t(scanner, std::ref(s));
  // At most 40 calls: an input of silences must not run into the time limit.
  for (int call = 0; call < 40; ++call) {
    uint8_t pick, mask;
    {
      std::lock_guard lk(g_script_lock);
      // What the scanner did not take in time is dropped: the next call's
      // answers come from where the script stands now.
      std::lock_guard<std::mutex> tx(s.csTx);
      s.dwTxOut = s.nTxIn;
      s.hTxEvent->reset();
      if (g_in.left() < 2) break;
      pick = g_in.byte();
      mask = g_in.byte();
    }
    const int32_t rc = kv::fuzz::kGen2Calls[pick % kv::fuzz::kGen2CallCount](s.handle(), kv::fuzz::gen2_mask(mask));
    if (rc < 0 || rc > 255) std::abort();
  }
  {
    std::lock_guard lk(g_script_lock);
    g_stop = true;
    s.hTxEvent->set();
  }
  t.join();
  kv::proto::test::release_detached_slot(s);
  return 0;
}
