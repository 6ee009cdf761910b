// The operation items of the groups 0x00, 0x01 and 0x02, shared by the TS,
// LS, BT, FS, SE and WF operation groups with the same accepted values.
// A group places each one at a field of its own record:
//
//   constexpr ItemDef kFooItems[] = {item(0x10, 0x00, {...}), shared(0x0005, 1), shared(0x0100, 2)};
#pragma once
#include "setting_group_engine.h"

namespace kv::proto::settings::operation {

inline constexpr uint16_t kValues0001[] = {1, 2, 8};
inline constexpr uint16_t kValues0008[] = {0, 6, 10, 14, 18};
inline constexpr uint16_t kValues0201[] = {0x00, 0x80, 0xA2, 0xA3, 0xA5};
inline constexpr uint16_t kValues0208[] = {0, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};

// The value of a coded item's only field (the caller's when selected, else
// the scanner's), range-tested: KV_OK or KV_ERR_ARGUMENT.
int32_t checked_value(const EncodeArgs& a, uint32_t* v);

// Item 01 00: 0 travels as 00 00, n (1..4) as 01 n. A reply that is neither
// leaves the field as it was; the walk steps over both bytes either way.
int32_t encode_count_pair(const EncodeArgs& a, uint16_t* len);
size_t decode_count_pair(const DecodeArgs& a, int32_t* rc);

// Accepted values of a shared item, by id (group * 256 + item).
constexpr Accept shared_accept(uint16_t id) {
  switch (id) {
    case 0x0001: return one_of(kValues0001);
    case 0x0003: case 0x0006: return range(0, 6);
    case 0x0004: case 0x0009: case 0x0202: return range(0, 5);
    case 0x0005: case 0x0007: case 0x0106: return range(0, 3);
    case 0x0008: return one_of(kValues0008);
    case 0x000A: case 0x0102: case 0x0206: return range(0, 2);
    case 0x0100: case 0x0104: case 0x020C: return range(0, 4);
    case 0x0201: return one_of(kValues0201);
    case 0x0208: return one_of(kValues0208);
    case 0x0002: case 0x000B: case 0x0101: case 0x0103: case 0x0105: case 0x0200: case 0x0203:
    case 0x0204: case 0x0209: case 0x020B:
      return range(0, 1);
    default: return nothing();
  }
}

// Shared item `id` held by field `n` (mask bit 1 << n) of a group's record.
constexpr ItemDef shared(uint16_t id, uint16_t n, const Refusal* refusal = nullptr) {
  const FieldDef f = field(n, 1u << n, shared_accept(id), refusal);
  if (id == 0x0100) return coded_item(0x01, 0x00, 2, {f}, Codec{encode_count_pair, decode_count_pair});
  return item(static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), {f});
}

}  // namespace kv::proto::settings::operation
