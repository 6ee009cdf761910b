// Readability switches: the symbology items that tell whether the device
// reads a symbology, read with SYMBOL_GET (C6 00 00, answered 07 00 00) and
// written with SYMBOL_SET (85 00 00, answered DTH_ACK). The values live in
// DeviceState::settings under the SYMBOL_GET family, so another symbology
// model sees the same switches. A request that holds any other item is left
// to the next handler. Every switch starts on (1).
#include <string>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

struct SwitchItem {
  uint8_t group;
  uint8_t item;
  uint8_t count;  // value bytes
};

// Every readability item either library build asks for.
constexpr SwitchItem kSwitchItems[] = {
    {0x00, 0x00, 1}, {0x00, 0x03, 1}, {0x01, 0x00, 1}, {0x02, 0x00, 2}, {0x03, 0x03, 1}, {0x04, 0x00, 1},
    {0x04, 0x02, 1}, {0x04, 0x04, 1}, {0x04, 0x05, 1}, {0x04, 0x06, 1}, {0x03, 0x00, 2}, {0x05, 0x00, 1},
    {0x06, 0x00, 1}, {0x07, 0x00, 1}, {0x08, 0x00, 1}, {0x08, 0x04, 1}, {0x09, 0x00, 1}, {0x0A, 0x00, 1},
    {0x20, 0x00, 3}, {0x21, 0x00, 1}, {0x22, 0x00, 2}, {0x23, 0x00, 1}, {0x50, 0x00, 1}, {0x24, 0x00, 1},
    {0x25, 0x00, 1}, {0x30, 0x00, 1}, {0x31, 0x00, 1}, {0x32, 0x00, 1}, {0x33, 0x00, 1}, {0x34, 0x00, 1},
    {0x51, 0x00, 1}, {0x52, 0x00, 1}, {0x53, 0x00, 1}, {0x54, 0x00, 1}, {0x55, 0x00, 1}, {0x56, 0x00, 1},
    {0x57, 0x00, 1},
};

const SwitchItem* find_switch(uint8_t group, uint8_t item) {
  for (const auto& s : kSwitchItems)
    if (s.group == group && s.item == item) return &s;
  return nullptr;
}

SettingKey key_of(const SwitchItem& s) { return {0xC6, 0x00, 0x00, s.group, s.item}; }

Bytes& value_of(DeviceState& state, const SwitchItem& s) {
  auto [it, fresh] = state.settings.try_emplace(key_of(s));
  if (fresh || it->second.size() != s.count) it->second.assign(s.count, 0x01);
  return it->second;
}

bool on_get(Request& r) {
  const Bytes& d = r.frame.data;
  if (d.empty() || d.size() % 4 != 0) return false;
  for (size_t i = 0; i < d.size(); i += 4)
    if (!find_switch(d[i], d[i + 1])) return false;
  Bytes out;
  for (size_t i = 0; i < d.size(); i += 4) {
    const SwitchItem& s = *find_switch(d[i], d[i + 1]);
    const Bytes& v = value_of(r.state, s);
    out.insert(out.end(), {s.group, s.item, 0x00, s.count});
    out.insert(out.end(), v.begin(), v.end());
  }
  r.reply(0x07, 0x00, 0x00, std::move(out));
  return true;
}

bool on_set(Request& r) {
  const Bytes& d = r.frame.data;
  // Check every entry first: a bad request changes nothing.
  size_t i = 0;
  while (i < d.size()) {
    if (i + 4 > d.size()) return false;
    const SwitchItem* s = find_switch(d[i], d[i + 1]);
    const size_t n = static_cast<size_t>(d[i + 2]) << 8 | d[i + 3];
    if (!s) return false;
    if (n != s->count || i + 4 + n > d.size()) {
      r.refuse();
      return true;
    }
    for (size_t k = 0; k < n; ++k)
      if (d[i + 4 + k] > 1) {
        r.refuse();
        return true;
      }
    i += 4 + n;
  }
  if (d.empty()) return false;
  for (i = 0; i < d.size();) {
    const SwitchItem& s = *find_switch(d[i], d[i + 1]);
    value_of(r.state, s).assign(d.begin() + static_cast<long>(i + 4), d.begin() + static_cast<long>(i + 4 + s.count));
    i += 4 + s.count;
  }
  r.ack();
  return true;
}

std::optional<const SwitchItem*> parse_switch(const std::string& text) {
  Bytes id;
  if (!parse_hex(text, id) || id.size() != 2) return std::nullopt;
  const SwitchItem* s = find_switch(id[0], id[1]);
  if (!s) return std::nullopt;
  return s;
}

// "readability ITEM HEX" presets an item (any bytes, so tests can plant
// values that are no switch); "readability ITEM" shows it.
ControlResult cmd_readability(Simulator& sim, const ControlRequest& r) {
  const auto s = r.args.size() >= 2 ? parse_switch(r.args[1]) : std::nullopt;
  if (!s) return ControlResult::error("usage: readability GG:II [HEX]");
  if (r.args.size() == 2) return ControlResult::success(to_hex(value_of(sim.state(), **s)));
  Bytes b;
  if (!parse_hex(r.rest(2), b) || b.size() != (*s)->count) return ControlResult::error("wrong value length");
  value_of(sim.state(), **s) = std::move(b);
  return ControlResult::success();
}

const RegisterHandler reg_get({"readability-get", 0xC6, 0xFF, 0x00, 0x00, true, on_get});
const RegisterHandler reg_set({"readability-set", 0x85, 0xFF, 0x00, 0x00, true, on_set});
const RegisterControl reg_cmd({"readability", "readability GG:II [HEX]",
                               "shows or presets a readability item (group and item bytes, e.g. 02:00); HEX has "
                               "the item's value length (1, 2 or 3 bytes)",
                               cmd_readability});

}  // namespace
}  // namespace kvsim
