// How the simulated scanner answers commands.
//
// Command handling is a registration table. Each command family lives in its
// own file under handlers/ and registers itself at start-up with a static
// object, so a new device model only adds files:
//
//   namespace {
//   bool on_trigger(kvsim::Request& r) {
//     if (r.frame.data.size() != 1) return false;   // not mine: try the next handler
//     r.state.trigger_on = r.frame.data[0] == 1;    // all device state lives in DeviceState
//     r.ack();
//     return true;
//   }
//   const kvsim::RegisterHandler reg({"trigger", 0x80, 0xFF, 0x02, 0x00, true, on_trigger});
//   }
//
// Matching. A handler names a command byte (with a mask) and, optionally, the
// sub and sub2 bytes (-1 = any). For every good frame from the host the
// handlers that match are tried from the most specific to the least (exact
// sub2 beats any sub2, a full command mask beats a partial one; equal
// specificity goes by name). The first one that returns true has handled it.
// When none does, the device refuses the command with a NAK carrying
// DeviceState::refuse_code.
//
// Answers. A handler answers through Request: reply() for a frame, ack() and
// nak() for DTH_ACK / DTH_NAK. These answers go through the fault switches
// (silence, delay, NAK, split, bad check, unsolicited or plain bytes before
// the reply). Handlers registered with `replies = false` (the host's own
// acknowledgements, say) never answer and never use up a fault. Frames sent
// with Simulator::send_frame() bypass the faults: use it for frames the
// device sends on its own (decode data, batch records, ...).
//
// Raw byte stream. Simulator::set_raw_hook() hands every byte the host sends
// to a function instead of the frame reader, until clear_raw_hook(): for
// unframed protocols such as YMODEM or a boot prompt. Simulator::add_timer()
// runs a function after a delay (virtual ms, see Simulator::real_ms), for
// time-outs inside such protocols.
//
// Control commands. A file may also register control-channel commands with
// RegisterControl (see control.h), e.g. to preset its part of DeviceState.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "device_state.h"
#include "wire/wire_codec.h"

namespace kvsim {

class Simulator;

// DTH_ACK and DTH_NAK as the device sends them.
constexpr uint8_t kDthAck = 0x0F;
constexpr uint8_t kDthNak = 0x0E;
// HTD_ACK / HTD_NAK: the host acknowledging a device frame.
constexpr uint8_t kHtdAck = 0x91;
constexpr uint8_t kHtdNak = 0x90;

wire::Frame make_ack();
// DTH_NAK with its error code in the sub2 place.
wire::Frame make_nak(uint8_t code);

struct Request {
  const wire::Frame& frame;  // the host's frame, unstuffed and checked
  DeviceState& state;
  Simulator& sim;
  std::vector<wire::Frame> replies;  // what the handler answered, in order

  void reply(wire::Frame f) { replies.push_back(std::move(f)); }
  void reply(uint8_t cmd, uint8_t sub, uint8_t sub2, std::vector<uint8_t> data) {
    reply(wire::Frame{cmd, sub, sub2, 0, std::move(data)});
  }
  void ack() { reply(make_ack()); }
  void nak(uint8_t code) { reply(make_nak(code)); }
  void refuse() { nak(state.refuse_code); }
};

// Returns true when it handled the frame, false to let the next handler try.
using HandlerFn = bool (*)(Request&);

struct HandlerEntry {
  const char* name;
  uint8_t cmd;
  uint8_t cmd_mask;  // 0xFF: exactly `cmd`; 0xC0 with cmd 0x80: every command 0x80..0xBF
  int sub;           // -1 = any
  int sub2;          // -1 = any
  bool replies;      // false: never answers; faults do not apply
  HandlerFn fn;
};

// Registers a handler at start-up (use as a namespace-scope static).
struct RegisterHandler {
  explicit RegisterHandler(const HandlerEntry& entry);
};

// The handlers matching a frame, most specific first.
std::vector<const HandlerEntry*> find_handlers(const wire::Frame& f);

}  // namespace kvsim
