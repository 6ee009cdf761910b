/*
 * Keeps every handler registered at start-up in one list, re-sorted after each registration by
 * specificity and then name, so find_handlers only has to filter it and its matches come out most
 * specific first; make_ack and make_nak build the device's ACK and NAK frames.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "handler.h"

namespace kvsim {

namespace {
// A function-local static is built on first use, so static registrations in other files find it
// ready whatever their start-up order.
std::vector<HandlerEntry>& registry() {
  static std::vector<HandlerEntry> handlers;
  return handlers;
}

int specificity(const HandlerEntry& h) {
  // Example: mask 0xFF with exact sub and sub2 scores 8+8+8=24; cmd 0x80, mask 0xC0, any sub and
  // sub2 scores 2.
  return std::popcount(static_cast<unsigned>(h.cmd_mask)) + (h.sub >= 0 ? 8 : 0) + (h.sub2 >= 0 ? 8 : 0);
}
}  // namespace

wire::Frame make_ack() { return wire::Frame{kDthAck, 0, 0, 0, {}}; }
wire::Frame make_nak(uint8_t code) { return wire::Frame{kDthNak, 0, code, 0, {}}; }

RegisterHandler::RegisterHandler(const HandlerEntry& entry) {
  auto& r = registry();
  r.push_back(entry);
  std::stable_sort(r.begin(), r.end(), [](const HandlerEntry& a, const HandlerEntry& b) {
    const int sa = specificity(a), sb = specificity(b);
    if (sa != sb) return sa > sb;
    return std::strcmp(a.name, b.name) < 0;
  });
}

std::vector<const HandlerEntry*> find_handlers(const wire::Frame& f) {
  std::vector<const HandlerEntry*> out;
  for (const auto& h : registry()) {
    if ((f.cmd & h.cmd_mask) != (h.cmd & h.cmd_mask)) continue;
    if (h.sub >= 0 && f.sub != h.sub) continue;
    if (h.sub2 >= 0 && f.sub2 != h.sub2) continue;
    out.push_back(&h);
  }
  return out;
}

}  // namespace kvsim
