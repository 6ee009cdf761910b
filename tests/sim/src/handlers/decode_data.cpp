// Decode data: what a scanner sends when it reads a barcode. "decode" plays
// bytes to the host as plain bytes, stuffed plain bytes, or one decode-data
// frame (14 00 00 00), in pieces with chosen pauses between them.
#include <memory>
#include <string>

#include "control.h"
#include "hex.h"
#include "simulator.h"
#include "wire/wire_codec.h"

namespace kvsim {
namespace {

// Sends piece `index` of `pieces` now and the next one `gap_ms` later.
void send_piece(Simulator& sim, std::shared_ptr<std::vector<Bytes>> pieces, size_t index, uint32_t gap_ms) {
  // Each timer's lambda holds the shared vector, so the pieces outlive this call; each piece
  // schedules only the next, so with three pieces and gap 50 they go out at 0, 50 and 100 virtual
  // ms.
  sim.send_bytes((*pieces)[index]);
  if (index + 1 < pieces->size())
    sim.add_timer(gap_ms, [pieces, index, gap_ms](Simulator& s) { send_piece(s, pieces, index + 1, gap_ms); });
}

ControlResult cmd_decode(Simulator& sim, const ControlRequest& r) {
  static const char* kUsage = "usage: decode plain|stuffed|frame HEX [repeat R] [each N] [gap MS] [after MS]";
  if (r.args.size() < 3) return ControlResult::error(kUsage);
  const std::string& kind = r.args[1];
  if (kind != "plain" && kind != "stuffed" && kind != "frame") return ControlResult::error(kUsage);
  // The hex runs up to the first option word.
  size_t opt = 2;
  std::string hex;
  // Every word before the first option name is joined as hex text, so "decode plain 01 02 gap 5"
  // parses "01 02" and leaves opt at "gap".
  while (opt < r.args.size() && r.args[opt] != "repeat" && r.args[opt] != "each" && r.args[opt] != "gap" &&
         r.args[opt] != "after")
    hex += r.args[opt++] + " ";
  Bytes data;
  // Hex that fails to parse, or parses to no bytes, fails the command.
  if (!parse_hex(hex, data) || data.empty()) return ControlResult::error(kUsage);
  long long repeat = 1, each = 0, gap = 0, after = 0;
  // Options come as name-value pairs: a name without a value, an unknown name or a value out of
  // range fails the whole command, and a repeated name keeps its last value.
  for (; opt < r.args.size(); opt += 2) {
    if (opt + 1 >= r.args.size()) return ControlResult::error(kUsage);
    const std::string& name = r.args[opt];
    const std::string& value = r.args[opt + 1];
    bool ok = name == "repeat"  ? parse_number(value, 1, 100000, repeat)
              : name == "each"  ? parse_number(value, 1, 1000000, each)
              : name == "gap"   ? parse_number(value, 0, 600000, gap)
              : name == "after" ? parse_number(value, 0, 600000, after)
                                : false;
    if (!ok) return ControlResult::error(kUsage);
  }
  Bytes unit;
  if (kind == "plain") {
    unit = data;
  } else if (kind == "stuffed") {
    // Stuffed data are the bytes escaped one by one, with no frame around them.
    for (uint8_t b : data) wire::put_stuffed(unit, b);
  } else {
    // The frame carries all the data at once; repeat later copies whole frames, not the data
    // inside one frame.
    unit = wire::encode(wire::Frame{0x14, 0x00, 0x00, 0x00, data});
  }
  Bytes wire_bytes;
  for (long long i = 0; i < repeat; ++i) wire_bytes.insert(wire_bytes.end(), unit.begin(), unit.end());
  auto pieces = std::make_shared<std::vector<Bytes>>();
  // each 0 gives one write of everything; otherwise the last piece takes what is left, so 10 bytes
  // with each 4 give writes of 4, 4 and 2.
  const size_t n = each > 0 ? static_cast<size_t>(each) : wire_bytes.size();
  for (size_t i = 0; i < wire_bytes.size(); i += n)
    pieces->emplace_back(wire_bytes.begin() + static_cast<long>(i),
                         wire_bytes.begin() + static_cast<long>(std::min(i + n, wire_bytes.size())));
  const uint32_t gap_ms = static_cast<uint32_t>(gap);
  // With after 0 the first piece goes out within this call, before the control answer.
  if (after > 0)
    sim.add_timer(static_cast<uint32_t>(after), [pieces, gap_ms](Simulator& s) { send_piece(s, pieces, 0, gap_ms); });
  else
    send_piece(sim, pieces, 0, gap_ms);
  // The counts describe what was scheduled; later pieces may still be waiting on their timers.
  return ControlResult::success(std::to_string(wire_bytes.size()) + " bytes in " + std::to_string(pieces->size()) +
                                " writes");
}

const RegisterControl reg_decode(
    {"decode", "decode plain|stuffed|frame HEX [repeat R] [each N] [gap MS] [after MS]",
     "plays decode data: the bytes as they are (plain), each special byte escaped (stuffed), or one 14 00 00 00 "
     "frame carrying them (frame); 'repeat' sends that R times, 'each' cuts the wire bytes into writes of N bytes "
     "with MS virtual ms between them ('gap'), 'after' waits MS before the first write",
     cmd_decode});

}  // namespace
}  // namespace kvsim
