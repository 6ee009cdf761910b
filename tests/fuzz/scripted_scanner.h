// A second-generation scanner played from a fuzz input on the link tests'
// detached slot (no port): a thread takes every request the library queues
// and answers it with the input's next step, a control byte and a chunk
// (fuzz_support.h: Input::chunk):
//   control & 3 == 0  a reply frame built on the request's head (a Get's
//                     reply command, else an acknowledgement) around the
//                     chunk; bit 2 asks for a CRC-16 check
//   control & 3 == 1  a NAK with the chunk's first byte as its code
//   control & 3 == 2  the chunk as it is, raw wire bytes
//   control & 3 == 3  silence
// Targets that read the input themselves between calls do it under lock().
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "connection.h"
#include "detached_slot.h"
#include "fuzz_support.h"
#include "protocol/frame_codec.h"

namespace kv::fuzz {

class ScriptedScanner {
 public:
  using Bytes = std::vector<uint8_t>;

  // Sets up the detached slot and starts answering from `data`.
  ScriptedScanner(const uint8_t* data, size_t size)
      : slot_(kv::proto::test::set_up_detached_slot()), in_(data, size) {
    slot_.dwNakPause = 0;
    slot_.dwCmdPause = 0;
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedScanner() {
    {
      std::lock_guard lk(lock_);
      stop_ = true;
      if (slot_.hTxEvent) slot_.hTxEvent->set();
    }
    thread_.join();
    kv::proto::test::release_detached_slot(slot_);
  }
  ScriptedScanner(const ScriptedScanner&) = delete;
  ScriptedScanner& operator=(const ScriptedScanner&) = delete;

  kv::proto::ConnectionSlot& slot() { return slot_; }
  std::mutex& lock() { return lock_; }
  Input& input() { return in_; }  // under lock()

  // Under lock(): what the scanner has not taken is dropped, so the next
  // call's answers come from where the script stands now.
  void drop_unanswered() {
    std::lock_guard<std::mutex> tx(slot_.csTx);
    slot_.dwTxOut = slot_.nTxIn;
    if (slot_.hTxEvent) slot_.hTxEvent->reset();
  }

  // The wire bytes of one answer to a request with head `req`.
  static Bytes answer(const kv::proto::FrameHead& req, uint8_t control, const uint8_t* data, size_t n) {
    using kv::proto::FrameHead;
    switch (control & 3) {
      case 0: {
        // A Get's reply command is the request's less 0xBF (C6 -> 07, D6 -> 17).
        FrameHead head = req.cmd >= 0xC0 ? FrameHead{static_cast<uint8_t>(req.cmd - 0xBF), req.sub, req.sub2, 0}
                                         : FrameHead{0x0F, 0x00, 0x00, 0x00};
        if (control & 4) head.pad = kv::proto::kPadCrc16;
        return kv::proto::encode_frame(head, Bytes(data, data + n));
      }
      case 1:
        return kv::proto::encode_frame(FrameHead{0x0E, 0x00, n ? data[0] : uint8_t{0}, 0x00}, {});
      case 2:
        return Bytes(data, data + n);
      default:
        return {};
    }
  }

 private:
  // The first frame among the bytes the library sent.
  static std::optional<kv::proto::DecodedFrame> first_frame(const Bytes& sent) {
    const auto open = std::find(sent.begin(), sent.end(), kv::proto::kFrameFlag);
    if (open == sent.end()) return std::nullopt;
    const auto close = std::find(open + 1, sent.end(), kv::proto::kFrameFlag);
    if (close == sent.end()) return std::nullopt;
    return kv::proto::decode_frame(&*open, static_cast<size_t>(close - open + 1), false);
  }

  // Each time the library queued bytes, the next answer.
  void run() {
    kv::proto::ConnectionSlot& s = slot_;
    for (;;) {
      s.hTxEvent->wait();
      std::lock_guard lk(lock_);
      if (stop_) return;
      Bytes sent;
      {
        std::lock_guard<std::mutex> tx(s.csTx);
        while (s.pTxBuf && s.dwTxOut != s.nTxIn) {
          sent.push_back(s.pTxBuf[s.dwTxOut]);
          s.dwTxOut = (s.dwTxOut + 1) % s.dwTxSize;
        }
        s.hTxEvent->reset();
      }
      if (sent.empty()) continue;
      const auto req = first_frame(sent);
      const uint8_t control = in_.byte();
      size_t n = 0;
      const uint8_t* data = in_.chunk(n);
      const Bytes wire = answer(req ? req->head : kv::proto::FrameHead{}, control, data, n);
      if (!wire.empty()) kv::proto::onCommReceiveData(s, wire.data(), wire.size());
    }
  }

  kv::proto::ConnectionSlot& slot_;
  std::mutex lock_;  // the input, and the transmit ring between calls
  Input in_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace kv::fuzz
