// Image capture: entering and leaving the mode (80 1A 00 / 80 1A 01,
// answered DTH_ACK), capture notices (0F 1A 00 sent on command), the
// picture sent in data packets (0F 1A 02 with the flags byte: 0x20 more to
// come, 0x10 CRC-16 check) when the host asks for it (80 1A 02, not
// answered otherwise), and the escape block (80 2F 00, answered 0F 2F 00).
#include <string>
#include <vector>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

// The parameters of the picture set by image-picture; send_packet takes a copy of it per transfer.
struct Picture {
  size_t length = 0;      // bytes sent
  size_t announced = 0;   // length written in the first packet
  size_t packets = 1;
  bool crc = false;
  // Compared with index + 1 in send_packet, so 1 marks the first packet.
  size_t bad_crc = 0;     // 1-based packet sent with a wrong check (0: none)
  uint32_t gap_ms = 0;    // between packets
  uint8_t seed = 0;
};

// Image-mode state is held apart from DeviceState, in the single static instance that cs()
// returns.
struct CaptureState {
  bool mode = false;
  Bytes params;             // the 10 bytes of the last enter
  uint32_t enters = 0, leaves = 0, requests = 0;
  bool have_picture = false;
  Picture picture;
  std::vector<Bytes> esc_blocks;
  bool esc_echo = true;     // reply: each byte of the block XOR 0xFF
  Bytes esc_reply;
};

CaptureState& cs() {
  static CaptureState s;
  return s;
}

// Byte i of the picture is 7 i + seed, modulo 256: with seed 3, byte 0 is 3, byte 1 is 10 and byte
// 40 is 27.
uint8_t picture_byte(const Picture& p, size_t i) { return static_cast<uint8_t>(i * 7 + p.seed); }

bool on_enter_leave(Request& r) {
  CaptureState& s = cs();
  // Sub byte 00 enters the mode, and any other sub byte that reaches this handler counts as a
  // leave.
  if (r.frame.sub2 == 0x00) {
    // An enter must carry exactly 10 bytes; otherwise it is refused, and the mode and counters
    // stay unchanged.
    if (r.frame.data.size() != 10) {
      r.refuse();
      return true;
    }
    s.params = r.frame.data;
    s.mode = true;
    ++s.enters;
  } else {
    s.mode = false;
    ++s.leaves;
  }
  r.ack();
  return true;
}

// Packet `index` of picture `p` (a copy: a later image-picture does not
// change a picture already on its way).
void send_packet(Simulator& sim, Picture p, size_t index) {
  // The bytes per packet are rounded up: length 10 in 3 packets gives 4, so the packets carry
  // bytes 0-3, 4-7 and 8-9.
  const size_t per = (p.length + p.packets - 1) / p.packets;
  const size_t from = index * per;
  const size_t to = std::min(p.length, from + per);
  wire::Frame f{0x0F, 0x1A, 0x02, 0x00, {}};
  // 0x20 (more to come) is set on every packet except the last.
  if (index + 1 < p.packets) f.pad |= 0x20;
  if (p.crc) f.pad |= 0x10;
  // Only the first packet starts with 8 filler bytes and then the announced length, high byte
  // first: 300 gives 00 00 01 2C.
  if (index == 0) {
    f.data.assign(8, 0xA5);  // the bytes the host skips
    for (int k = 3; k >= 0; --k) f.data.push_back(static_cast<uint8_t>(p.announced >> (8 * k)));
  }
  for (size_t i = from; i < to; ++i) f.data.push_back(picture_byte(p, i));
  // Only packet bad_crc goes out with a wrong check.
  sim.send_frame(f, p.bad_crc == index + 1);
  // With a gap, each later packet is sent by a timer that holds its own copy of p; with no gap,
  // every packet is sent at once through recursion.
  if (index + 1 < p.packets) {
    if (p.gap_ms)
      sim.add_timer(p.gap_ms, [p, index](Simulator& s) { send_packet(s, p, index + 1); });
    else
      send_packet(sim, p, index + 1);
  }
}

// Every request is counted, but the picture is sent only in image mode with a picture set;
// otherwise nothing answers.
bool on_request(Request& r) {
  ++cs().requests;
  if (cs().mode && cs().have_picture) send_packet(r.sim, cs().picture, 0);
  return true;
}

bool on_escape(Request& r) {
  CaptureState& s = cs();
  // Every block is kept so image-show can report how many came in and what the last one held.
  s.esc_blocks.push_back(r.frame.data);
  Bytes out;
  // Echo inverts each byte: 01 FE comes back as FE 01.
  if (s.esc_echo) {
    for (uint8_t b : r.frame.data) out.push_back(static_cast<uint8_t>(b ^ 0xFF));
  } else {
    out = s.esc_reply;
  }
  r.reply(0x0F, 0x2F, 0x00, std::move(out));
  return true;
}

ControlResult cmd_picture(Simulator&, const ControlRequest& r) {
  const char* usage =
      "usage: image-picture LENGTH [packets N] [announce N] [crc] [bad-crc K] [gap MS] [seed S] | image-picture none";
  CaptureState& s = cs();
  if (r.args.size() == 2 && r.args[1] == "none") {
    s.have_picture = false;
    return ControlResult::success();
  }
  long long v = 0;
  // LENGTH must be 0 to 100000000.
  if (r.args.size() < 2 || !parse_number(r.args[1], 0, 100000000, v)) return ControlResult::error(usage);
  Picture p;
  p.length = p.announced = static_cast<size_t>(v);
  for (size_t i = 2; i < r.args.size(); ++i) {
    const std::string& a = r.args[i];
    // "crc" takes no value, but every other option needs one after it; a missing or out-of-range
    // value fails the whole command.
    if (a == "crc") {
      p.crc = true;
      continue;
    }
    if (i + 1 >= r.args.size()) return ControlResult::error(usage);
    const std::string& n = r.args[++i];
    if (a == "packets" && parse_number(n, 1, 100000, v)) p.packets = static_cast<size_t>(v);
    else if (a == "announce" && parse_number(n, 0, 0xFFFFFFFFLL, v)) p.announced = static_cast<size_t>(v);
    else if (a == "bad-crc" && parse_number(n, 1, 100000, v)) p.bad_crc = static_cast<size_t>(v);
    else if (a == "gap" && parse_number(n, 0, 600000, v)) p.gap_ms = static_cast<uint32_t>(v);
    else if (a == "seed" && parse_number(n, 0, 255, v)) p.seed = static_cast<uint8_t>(v);
    else return ControlResult::error(usage);
  }
  // Every packet must fit one frame (65535 data bytes).
  if (p.packets > p.length + 1 || (p.length + p.packets - 1) / p.packets + 12 > 65535)
    return ControlResult::error("packets too large or too many for the length");
  // The stored picture is replaced only once every check has passed: for example, 200000 bytes in
  // a single packet would need 200012 data bytes (8 filler and 4 length bytes added) and is
  // rejected.
  s.picture = p;
  s.have_picture = true;
  return ControlResult::success();
}

ControlResult cmd_notice(Simulator& sim, const ControlRequest& r) {
  long long n = 1;
  // COUNT must be 1 to 1000, and defaults to 1.
  if (r.args.size() > 2 || (r.args.size() == 2 && !parse_number(r.args[1], 1, 1000, n)))
    return ControlResult::error("usage: image-notice [COUNT]");
  // Notices go out at once, whether or not the device is in image mode.
  for (long long i = 0; i < n; ++i) sim.send_frame(wire::Frame{0x0F, 0x1A, 0x00, 0x00, {}});
  return ControlResult::success();
}

ControlResult cmd_esc_reply(Simulator&, const ControlRequest& r) {
  CaptureState& s = cs();
  if (r.args.size() == 2 && r.args[1] == "echo") {
    s.esc_echo = true;
    return ControlResult::success();
  }
  Bytes b;
  // Everything after the command word is read as hex, so only the lone word "echo" brings back the
  // inverted default.
  if (r.args.size() < 2 || !parse_hex(r.rest(1), b)) return ControlResult::error("usage: esc-reply HEX|echo");
  s.esc_echo = false;
  s.esc_reply = std::move(b);
  return ControlResult::success();
}

ControlResult cmd_show(Simulator&, const ControlRequest&) {
  const CaptureState& s = cs();
  ControlResult res;
  res.data_lines.push_back(std::string("mode ") + (s.mode ? "on" : "off"));
  // The params line stays empty until the first valid enter.
  res.data_lines.push_back("params " + to_hex(s.params));
  res.data_lines.push_back("enters " + std::to_string(s.enters));
  res.data_lines.push_back("leaves " + std::to_string(s.leaves));
  res.data_lines.push_back("requests " + std::to_string(s.requests));
  res.data_lines.push_back("esc-blocks " + std::to_string(s.esc_blocks.size()));
  // The last block is shown only after at least one escape block has arrived.
  if (!s.esc_blocks.empty()) res.data_lines.push_back("last-esc " + to_hex(s.esc_blocks.back()));
  return res;
}

const RegisterHandler reg_mode({"image-mode", 0x80, 0xFF, 0x1A, -1, true, on_enter_leave});
// Image requests are accepted here without an answer; only a picture, when one is set, goes back.
const RegisterHandler reg_request({"image-request", 0x80, 0xFF, 0x1A, 0x02, false, on_request});
const RegisterHandler reg_escape({"pak-esc", 0x80, 0xFF, 0x2F, 0x00, true, on_escape});

const RegisterControl reg_picture({"image-picture",
                                   "image-picture LENGTH [packets N] [announce N] [crc] [bad-crc K] [gap MS] "
                                   "[seed S] | image-picture none",
                                   "the picture sent when the host asks for it in image mode: LENGTH bytes "
                                   "(byte i = 7 i + S) in N packets, the first announcing N bytes (default "
                                   "LENGTH), CRC-16 checks, packet K with a wrong check, MS between packets",
                                   cmd_picture});
const RegisterControl reg_notice({"image-notice", "image-notice [COUNT]",
                                  "sends COUNT capture notices (0F 1A 00) now", cmd_notice});
const RegisterControl reg_esc({"esc-reply", "esc-reply HEX|echo",
                               "the escape block's answer: these bytes, or (echo, the default) the block "
                               "with every byte inverted",
                               cmd_esc_reply});
const RegisterControl reg_show({"image-show", "image-show",
                                "image mode, the last capture parameters, counts of enters, leaves, requests "
                                "and escape blocks, and the last escape block",
                                cmd_show});

}  // namespace
}  // namespace kvsim
