/*
 * Fills the default identity and converts identity item ids to and from names. Names are matched
 * without regard to case against a fixed table; any other name must be hex of exactly two bytes,
 * giving the group and then the item. item_name falls back to hex for ids that are not in the
 * table.
 */
#include "device_state.h"

#include <cctype>

#include "hex.h"

namespace kvsim {

namespace {
struct NamedItem {
  const char* name;
  ItemId id;
};
constexpr NamedItem kItemNames[] = {
    {"vendor", {0x00, 0x00}},  {"model", {0x00, 0x01}}, {"third", {0x00, 0x02}},  {"firmware", {0x00, 0x03}},
    {"config", {0x00, 0x04}},  {"ext", {0x01, 0x00}},   {"extbyte", {0x01, 0x01}},
};

Bytes text_bytes(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }
}  // namespace

void DeviceState::set_default_identity() {
  // Clearing first drops items set earlier, so only these four remain and config, ext and extbyte
  // are refused.
  identity.clear();
  identity[{0x00, 0x00}] = text_bytes("ZEVO");
  identity[{0x00, 0x01}] = text_bytes("KESTRAVON F814");
  identity[{0x00, 0x02}] = text_bytes("SN0000000001");
  identity[{0x00, 0x03}] = text_bytes("KV2-1.00-2.10");
}

std::optional<ItemId> parse_item_name(const std::string& name) {
  std::string lower;
  for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const auto& n : kItemNames)
    if (lower == n.name) return n.id;
  Bytes b;
  if (!parse_hex(lower, b) || b.size() != 2) return std::nullopt;
  return ItemId{b[0], b[1]};
}

std::string item_name(ItemId id) {
  for (const auto& n : kItemNames)
    if (n.id == id) return n.name;
  return to_hex(Bytes{id.group, id.item});
}

}  // namespace kvsim
