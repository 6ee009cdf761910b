// The scanner's internal blocks, read and written a 1024-byte page at a time:
// MISC_GET (D6 00 62) asks for {area, page, 0, 0} and is answered 17 00 62
// with those four bytes and the page; MISC_SET (95 00 62) carries {area, page,
// 4, 0} and the page and is answered DTH_ACK. Pages map onto the block
// numbers of DeviceState::internal_blocks; unknown pages are refused. Every
// page written is also kept in DeviceState::page_writes (see block_controls.cpp).
// Control command: "block N fill BYTE | block N hex OFFSET HEX | block N show".
#include <algorithm>
#include <string>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

constexpr size_t kPage = 1024;

struct BlockPages {
  int block;
  uint8_t area;
  int first_page;
  int last_page;
};

// Where each block lies on the device.
const BlockPages kBlocks[] = {
    {1, 0, 0, 1}, {2, 0, 2, 3}, {7, 0, 4, 5}, {3, 1, 100, 100}, {4, 1, 0, 31}, {5, 1, 32, 64}, {6, 1, 80, 95},
};

const BlockPages* find_block(uint8_t area, int page) {
  for (const auto& b : kBlocks)
    if (b.area == area && page >= b.first_page && page <= b.last_page) return &b;
  return nullptr;
}

Bytes& block_bytes(DeviceState& s, const BlockPages& b) {
  Bytes& bytes = s.internal_blocks[b.block];
  size_t size = static_cast<size_t>(b.last_page - b.first_page + 1) * kPage;
  if (bytes.size() < size) bytes.resize(size, 0xFF);
  return bytes;
}

bool on_misc_get(Request& r) {
  const Bytes& d = r.frame.data;
  const BlockPages* b = d.size() == 4 ? find_block(d[0], d[1]) : nullptr;
  if (!b) {
    r.refuse();
    return true;
  }
  Bytes& bytes = block_bytes(r.state, *b);
  size_t at = static_cast<size_t>(d[1] - b->first_page) * kPage;
  Bytes out(d.begin(), d.end());
  // A cut (control "misc-cut") sends only the first page bytes.
  const size_t send = r.state.misc_reply_cut >= 0 ? std::min(kPage, static_cast<size_t>(r.state.misc_reply_cut)) : kPage;
  out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + send));
  r.reply(0x17, 0x00, 0x62, std::move(out));
  return true;
}

bool on_misc_set(Request& r) {
  const Bytes& d = r.frame.data;
  const BlockPages* b = d.size() == 4 + kPage ? find_block(d[0], d[1]) : nullptr;
  if (!b) {
    r.refuse();
    return true;
  }
  Bytes& bytes = block_bytes(r.state, *b);
  size_t at = static_cast<size_t>(d[1] - b->first_page) * kPage;
  std::copy(d.begin() + 4, d.end(), bytes.begin() + static_cast<long>(at));
  r.state.page_writes.push_back({d[0], d[1], Bytes(d.begin() + 4, d.end())});
  r.ack();
  return true;
}

const BlockPages* block_by_number(const std::string& text) {
  for (const auto& b : kBlocks)
    if (std::to_string(b.block) == text) return &b;
  return nullptr;
}

ControlResult cmd_block(Simulator& sim, const ControlRequest& r) {
  const BlockPages* b = r.args.size() >= 3 ? block_by_number(r.args[1]) : nullptr;
  if (!b) return ControlResult::error("usage: block N fill BYTE | block N hex OFFSET HEX | block N show");
  Bytes& bytes = block_bytes(sim.state(), *b);
  if (r.args[2] == "fill" && r.args.size() == 4) {
    Bytes v;
    if (!parse_hex(r.args[3], v) || v.size() != 1) return ControlResult::error("bad byte");
    std::fill(bytes.begin(), bytes.end(), v[0]);
    return ControlResult::success();
  }
  if (r.args[2] == "hex" && r.args.size() >= 5) {
    size_t offset = std::stoul(r.args[3]);
    Bytes v;
    if (!parse_hex(r.rest(4), v) || offset + v.size() > bytes.size()) return ControlResult::error("bad data");
    std::copy(v.begin(), v.end(), bytes.begin() + static_cast<long>(offset));
    return ControlResult::success();
  }
  if (r.args[2] == "show") {
    ControlResult res;
    for (size_t i = 0; i < bytes.size(); i += 32)
      res.data_lines.push_back(to_hex(Bytes(bytes.begin() + static_cast<long>(i),
                                            bytes.begin() + static_cast<long>(std::min(i + 32, bytes.size())))));
    return res;
  }
  return ControlResult::error("usage: block N fill BYTE | block N hex OFFSET HEX | block N show");
}

const RegisterHandler reg_get({"misc-get", 0xD6, 0xFF, 0x00, 0x62, true, on_misc_get});
const RegisterHandler reg_set({"misc-set", 0x95, 0xFF, 0x00, 0x62, true, on_misc_set});
const RegisterControl reg_block({"block", "block N fill BYTE | block N hex OFFSET HEX | block N show",
                                 "presets or shows internal block N (1, 2, 7: parameter, formatting, default "
                                 "images; 3 to 6: other blocks)",
                                 cmd_block});

}  // namespace
}  // namespace kvsim
