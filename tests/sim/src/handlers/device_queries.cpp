// Device queries: the status and indicator pairs (LED_STATUS_GET D6 00 00,
// answered 17 00 00) and the capability block (CAP_GET D6 00 61, answered
// 17 00 61 or refused).
#include <string>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

// Items 00 00 (status byte) and 00 01 (indicator pairs), in the order asked.
bool on_status(Request& r) {
  const Bytes& d = r.frame.data;
  // The query must hold at least one whole 4-byte item; an empty or ragged request is refused
  // outright.
  if (d.empty() || d.size() % 4 != 0) {
    r.refuse();
    return true;
  }
  // A preset raw reply is sent as the data once the size check has passed, whatever the items ask
  // for.
  if (r.state.status_reply) {
    r.reply(0x17, 0x00, 0x00, *r.state.status_reply);
    return true;
  }
  Bytes out;
  for (size_t i = 0; i < d.size(); i += 4) {
    // Each item must be 00 00 or 00 01 (its last two bytes are not looked at); one bad item
    // refuses the whole query and drops the answers built for earlier items.
    if (d[i] != 0x00 || d[i + 1] > 0x01) {
      r.refuse();
      return true;
    }
    if (d[i + 1] == 0x00) {
      // Item 00 00 answers its number, a length of 00 01 and the status byte: 00 00 00 01 SS.
      out.insert(out.end(), {0x00, 0x00, 0x00, 0x01, r.state.status_byte});
    } else {
      Bytes pairs;
      // Normally the pairs are 1, 2 and 3 with their states (six bytes); with single on only pair
      // 3 (two bytes). The fourth header byte counts these bytes, not pairs.
      for (uint8_t n = r.state.status_single_pair ? 3 : 1; n <= 3; ++n)
        pairs.insert(pairs.end(), {n, r.state.indicators[n - 1]});
      out.insert(out.end(), {0x00, 0x01, 0x00, static_cast<uint8_t>(pairs.size())});
      out.insert(out.end(), pairs.begin(), pairs.end());
    }
  }
  r.reply(0x17, 0x00, 0x00, std::move(out));
  return true;
}

bool on_capability(Request& r) {
  // With no capability block preset, the query is refused.
  if (!r.state.capability) {
    r.refuse();
    return true;
  }
  r.reply(0x17, 0x00, 0x61, *r.state.capability);
  return true;
}

ControlResult cmd_status(Simulator& sim, const ControlRequest& r) {
  DeviceState& s = sim.state();
  long long v[4];
  // All four numbers are parsed before anything is stored, so one bad number leaves the status
  // byte and indicators unchanged.
  if (r.args.size() == 5) {
    for (int i = 0; i < 4; ++i)
      if (!parse_number(r.args[i + 1], 0, 255, v[i])) return ControlResult::error("bad number");
    s.status_byte = static_cast<uint8_t>(v[0]);
    for (int i = 0; i < 3; ++i) s.indicators[i] = static_cast<uint8_t>(v[i + 1]);
    return ControlResult::success();
  }
  if (r.args.size() == 3 && r.args[1] == "single" && (r.args[2] == "on" || r.args[2] == "off")) {
    s.status_single_pair = r.args[2] == "on";
    return ControlResult::success();
  }
  // "raw off" drops the override; any other words after "raw" are parsed as the hex data to answer
  // with.
  if (r.args.size() >= 2 && r.args[1] == "raw") {
    if (r.args.size() == 3 && r.args[2] == "off") {
      s.status_reply.reset();
      return ControlResult::success();
    }
    Bytes b;
    if (!parse_hex(r.rest(2), b)) return ControlResult::error("bad hex");
    s.status_reply = std::move(b);
    return ControlResult::success();
  }
  return ControlResult::error("usage: status BYTE IND1 IND2 IND3 | status single on|off | status raw HEX|off");
}

ControlResult cmd_cap(Simulator& sim, const ControlRequest& r) {
  // "nak" removes the block, so the query is refused again, as it is before any block is set.
  if (r.args.size() == 2 && r.args[1] == "nak") {
    sim.state().capability.reset();
    return ControlResult::success();
  }
  Bytes b;
  if (r.args.size() < 2 || !parse_hex(r.rest(1), b)) return ControlResult::error("usage: cap HEX|nak");
  sim.state().capability = std::move(b);
  return ControlResult::success();
}

// Both handlers name exact cmd, sub and sub2, so they never compete for one frame.
const RegisterHandler reg_status({"led-status", 0xD6, 0xFF, 0x00, 0x00, true, on_status});
const RegisterHandler reg_cap({"capability", 0xD6, 0xFF, 0x00, 0x61, true, on_capability});

const RegisterControl reg_status_cmd({"status", "status BYTE IND1 IND2 IND3 | status single on|off | status raw HEX|off",
                                      "the status byte and indicator states the status query reports; 'single on' "
                                      "reports indicator 3 alone (SE and FM engines); 'raw' answers these data bytes "
                                      "instead",
                                      cmd_status});
const RegisterControl reg_cap_cmd({"cap", "cap HEX|nak",
                                   "the capability query answers these data bytes, or is refused (the default)",
                                   cmd_cap});

}  // namespace
}  // namespace kvsim
