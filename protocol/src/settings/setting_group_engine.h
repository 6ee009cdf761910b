// The setting-group engine: one table-driven Get and Set for every settings
// group of the scanner (symbologies, output, Bluetooth, host interfaces,
// operation modes, Wi-Fi). Each exported Set/Get function is a thin entry:
//
//   KV_PROTO_API int32_t GetCode39(HConnect h, Code39Settings* rec, uint32_t mask) {
//     return kv::guarded(KV_ERR_FAILED, [&] { return settings::get_group(kCode39, h, rec, mask); });
//   }
//
// ---------------------------------------------------------------- declaring a group
// A group is a `GroupDef` (commands, record size, policies) over an array of
// `ItemDef` rows in wire order. Put each family of groups in its own file
// (groups_symbology.cpp, groups_output_bluetooth.cpp, groups_host_interface.cpp,
// groups_operation.cpp, ...). Example, a record of three bytes where byte 0
// is item 00 01 and bytes 1-2 a lower/upper pair in item 00 02:
//
//   constexpr ItemDef kFooItems[] = {
//       item(0x00, 0x01, {field(0, 0x1, range(0, 2))}),
//       item(0x00, 0x02, {field(1, 0x2, range(1, 98)), field(2, 0x4, range(1, 98))}, kPairBounds),
//   };
//   constexpr GroupDef kFoo = group("foo", kSymbolRows, kFooItems, 3)
//                                 .read_first_same_mask();
//
// Items:
//   - an item is requested or sent when the mask has any bit of its fields
//     (ItemDef::extra_bits adds bits that select it without a field of their
//     own); an item travels whole: unselected fields of a sent item take the
//     scanner's current values (read first, see GroupDef::read) and are
//     range-tested like the caller's (a kBits item takes the current bit as
//     it stands);
//   - plain items carry their fields in order, one byte each, a 16-bit field
//     (FieldDef::width 2) high byte first; kBits items pack one bit per field
//     (FieldDef::shift) into one byte; anything else uses a `Codec` with its
//     own encode/decode functions (text, code tables, blocks ...);
//   - ItemDef::build limits a row to the tool or the scan build, so build
//     differences are rows of the same table;
//   - FieldDef::refusal refuses values on some models with 9, checked before
//     the range.
//
// Group policies (GroupDef): the command rows and time-outs; what an empty
// selection does in a Get and in a Set (return 2 without sending, or send an
// empty request); the read before a Set (none, the Get with the caller's
// mask, or up to two Gets with fixed masks triggered by mask bits); mask
// bits that exclude each other; the pause after a Set's transaction; whether
// a Get checks that the reply carried every byte it walked (8 otherwise).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "protocol/result_codes.h"
#include "protocol/types.h"

namespace kv::proto {
struct ConnectionSlot;
}

namespace kv::proto::settings {

// ---------------------------------------------------------------- build variant
enum class Build : uint8_t { Both, Tool, Scan };
#if KV_SCAN_BUILD
constexpr Build kThisBuild = Build::Scan;
#else
constexpr Build kThisBuild = Build::Tool;
#endif
constexpr bool in_this_build(Build b) { return b == Build::Both || b == kThisBuild; }

// ---------------------------------------------------------------- accepted values
// A value is accepted when it lies in [lo, hi], or in [lo2, hi2] when that
// range is set, or equals one of the listed values.
struct Accept {
  uint16_t lo = 1, hi = 0;    // empty range by default
  uint16_t lo2 = 1, hi2 = 0;
  const uint16_t* list = nullptr;
  uint8_t count = 0;
  constexpr bool operator()(uint32_t v) const {
    if (v >= lo && v <= hi) return true;
    if (v >= lo2 && v <= hi2) return true;
    for (uint8_t i = 0; i < count; ++i)
      if (list[i] == v) return true;
    return false;
  }
};
constexpr Accept range(uint16_t lo, uint16_t hi) { return Accept{lo, hi}; }
constexpr Accept ranges(uint16_t lo, uint16_t hi, uint16_t lo2, uint16_t hi2) { return Accept{lo, hi, lo2, hi2}; }
constexpr Accept any_value() { return Accept{0, 0xFFFF}; }
constexpr Accept nothing() { return Accept{}; }
// `values` must have static storage (a constexpr array at namespace scope).
template <size_t N>
constexpr Accept one_of(const uint16_t (&values)[N]) {
  return Accept{1, 0, 1, 0, values, static_cast<uint8_t>(N)};
}
template <size_t N>
constexpr Accept one_of_or(const uint16_t (&values)[N], uint16_t lo, uint16_t hi) {
  return Accept{lo, hi, 1, 0, values, static_cast<uint8_t>(N)};
}

// Values refused with 9 on connections of models [model_lo, model_hi] in
// the given build.
struct Refusal {
  int model_lo = 0, model_hi = -1;
  Accept values;
  Build build = Build::Both;
};

// ---------------------------------------------------------------- fields and items
struct FieldDef {
  uint16_t offset = 0;  // byte offset in the caller's record
  uint32_t bit = 0;     // FieldMask bit that selects it
  Accept accept = any_value();
  uint8_t width = 1;    // 1, or 2 for a 16-bit field in native order, sent high byte first
  uint8_t shift = 0;    // kBits items: the bit of the wire byte that carries the field
  const Refusal* refusal = nullptr;
};
constexpr FieldDef field(uint16_t offset, uint32_t bit, Accept a = any_value(), const Refusal* refusal = nullptr) {
  return FieldDef{offset, bit, a, 1, 0, refusal};
}
constexpr FieldDef field16(uint16_t offset, uint32_t bit, Accept a) { return FieldDef{offset, bit, a, 2, 0, nullptr}; }
constexpr FieldDef bit_field(uint16_t offset, uint32_t bit, uint8_t shift, Accept a = range(0, 1)) {
  return FieldDef{offset, bit, a, 1, shift, nullptr};
}

struct ItemDef;

// What a custom encoder sees. `out` has room for the item's wire length.
struct EncodeArgs {
  const ItemDef& item;
  const uint8_t* record;   // the caller's record (read only at selected fields)
  const uint8_t* current;  // the scanner's values read before the Set (zeros when not read)
  uint32_t mask;
  int model;               // the connection's model index
  uint8_t* out;
};
// Returns 0, or the ResultCode that ends the Set (2 out of range, 9 refused).
// Sets *len to the value bytes written (default: the item's wire length).
using EncodeFn = int32_t (*)(const EncodeArgs&, uint16_t* len);

// What a custom decoder sees: `entry` points at the item's 4-byte head in
// the reply area, the values follow; `avail` bytes from `entry` are inside
// the (cleared) area.
struct DecodeArgs {
  const ItemDef& item;
  const uint8_t* entry;
  size_t avail;
  uint8_t* record;
};
// Returns the value bytes the walk steps over; may set *rc to a ResultCode
// (2: the bytes match no value; the walk goes on).
using DecodeFn = size_t (*)(const DecodeArgs&, int32_t* rc);

struct Codec {
  EncodeFn encode = nullptr;
  DecodeFn decode = nullptr;
};

enum ItemFlag : uint8_t {
  kPairBounds = 0x01,   // fields 0 and 1 are a lower/upper pair: lower <= upper
  kBits = 0x02,         // one byte, one bit per field (FieldDef::shift)
  kAlwaysGet = 0x04,    // the Get requests the item whatever the mask
};

constexpr size_t kMaxItemFields = 8;

struct ItemDef {
  uint8_t group = 0, item = 0;
  uint16_t wire_len = 0;       // value bytes on the wire (Set entries, Get walk)
  FieldDef fields[kMaxItemFields] = {};
  uint8_t field_count = 0;
  uint8_t flags = 0;
  uint32_t extra_bits = 0;     // further mask bits that select the item
  Codec codec = {};
  Build build = Build::Both;

  constexpr uint32_t select_bits() const {
    uint32_t m = extra_bits;
    for (uint8_t i = 0; i < field_count; ++i) m |= fields[i].bit;
    return m;
  }
};

// A plain item: its wire length is the sum of its field widths (1 for kBits).
constexpr ItemDef item(uint8_t group, uint8_t item_no, std::initializer_list<FieldDef> fields, uint8_t flags = 0,
                       Build build = Build::Both) {
  ItemDef d{};
  d.group = group;
  d.item = item_no;
  d.flags = flags;
  d.build = build;
  uint16_t len = 0;
  for (const FieldDef& f : fields) {
    d.fields[d.field_count++] = f;
    len = static_cast<uint16_t>(len + f.width);
  }
  d.wire_len = (flags & kBits) ? 1 : len;
  return d;
}
// An item with its own codec and a fixed wire length.
constexpr ItemDef coded_item(uint8_t group, uint8_t item_no, uint16_t wire_len, std::initializer_list<FieldDef> fields,
                             Codec codec, uint32_t extra_bits = 0, Build build = Build::Both) {
  ItemDef d = item(group, item_no, fields, 0, build);
  d.wire_len = wire_len;
  d.codec = codec;
  d.extra_bits = extra_bits;
  return d;
}
constexpr ItemDef only_in(ItemDef d, Build b) {
  d.build = b;
  return d;
}
constexpr ItemDef with_flags(ItemDef d, uint8_t flags) {
  d.flags = static_cast<uint8_t>(d.flags | flags);
  return d;
}

// ---------------------------------------------------------------- groups
// Command rows of a group (names of the command table).
struct GroupRows {
  const char* get;
  const char* reply;
  const char* set;
};

enum class EmptyMask : uint8_t {
  Refuse,     // 2, nothing sent
  SendEmpty,  // the request goes out without data
};

enum class ReadFirst : uint8_t {
  None,       // the Set reads nothing; unselected fields of a sent item are zero
  SameMask,   // the group's Get with the caller's mask; any failure ends the Set
  Triggered,  // the reads of GroupDef::reads whose trigger bits the mask has
};

struct TriggeredRead {
  uint32_t trigger = 0;  // any of these bits in the caller's mask ...
  uint32_t mask = 0;     // ... reads with this mask
};

struct GroupDef {
  const char* name = "";
  GroupRows rows{};
  const ItemDef* items = nullptr;
  size_t item_count = 0;
  uint16_t record_size = 0;
  uint32_t get_timeout_ms = 4000;
  uint32_t set_timeout_ms = 4000;
  EmptyMask get_empty = EmptyMask::Refuse;
  EmptyMask set_empty = EmptyMask::Refuse;
  ReadFirst read = ReadFirst::None;
  TriggeredRead reads[2] = {};
  uint32_t exclusive_bits = 0;    // a mask holding all of these gives 2 (Get, and the Set through its read)
  uint32_t post_set_pause_ms = 0; // after the Set's transaction, whatever its result
  bool check_reply_length = false;  // a Get walking past the reply data gives 8

  // Builders, so a declaration reads as one expression.
  constexpr GroupDef read_first_same_mask() const { GroupDef g = *this; g.read = ReadFirst::SameMask; return g; }
  constexpr GroupDef read_first(TriggeredRead a, TriggeredRead b = {}) const {
    GroupDef g = *this;
    g.read = ReadFirst::Triggered;
    g.reads[0] = a;
    g.reads[1] = b;
    return g;
  }
  constexpr GroupDef empty_get_sends() const { GroupDef g = *this; g.get_empty = EmptyMask::SendEmpty; return g; }
  constexpr GroupDef empty_set_sends() const { GroupDef g = *this; g.set_empty = EmptyMask::SendEmpty; return g; }
  constexpr GroupDef exclusive(uint32_t bits) const { GroupDef g = *this; g.exclusive_bits = bits; return g; }
  constexpr GroupDef pause_after_set(uint32_t ms) const { GroupDef g = *this; g.post_set_pause_ms = ms; return g; }
  constexpr GroupDef get_timeout(uint32_t ms) const { GroupDef g = *this; g.get_timeout_ms = ms; return g; }
  constexpr GroupDef reply_length_checked() const { GroupDef g = *this; g.check_reply_length = true; return g; }
};

template <size_t N>
constexpr GroupDef group(const char* name, GroupRows rows, const ItemDef (&items)[N], uint16_t record_size) {
  GroupDef g{};
  g.name = name;
  g.rows = rows;
  g.items = items;
  g.item_count = N;
  g.record_size = record_size;
  return g;
}

// Largest record the engine handles (scratch records of the read before a Set).
constexpr size_t kMaxRecord = 256;

// ---------------------------------------------------------------- entries
// Each checks the handle (10 with the global last error), runs the group
// and stores the ResultCode as the connection's last result.
int32_t get_group(const GroupDef& g, HConnect h, void* record, uint32_t mask);
int32_t set_group(const GroupDef& g, HConnect h, const void* record, uint32_t mask);

// The same on a checked slot, without storing the result (for Sets that
// read with another group's Get, and for tests).
int32_t run_get(const GroupDef& g, ConnectionSlot& s, uint8_t* record, uint32_t mask);
int32_t run_set(const GroupDef& g, ConnectionSlot& s, const uint8_t* record, uint32_t mask);

// One-byte shape: the group's items are all selected (mask 0xFFFFFFFF).
int32_t get_byte(const GroupDef& g, HConnect h, uint8_t* value);
int32_t set_byte(const GroupDef& g, HConnect h, const uint8_t* value);

// The output group's Get on a checked slot (GetTransmission without storing
// the result); `record` is a TransmissionSettings. Mask 0x10 reads the two
// terminator characters into bytes 3 and 4.
int32_t get_transmission(ConnectionSlot& s, uint8_t* record, uint32_t mask);

// ---------------------------------------------------------------- shared codec helpers
// The caller's value of field `f` when its bit is in the mask, else the current one.
uint32_t field_value(const EncodeArgs& a, const FieldDef& f);
uint32_t read_field(const uint8_t* record, const FieldDef& f);
void write_field(uint8_t* record, const FieldDef& f, uint32_t v);
// The value byte `i` after the entry's head, or 0 beyond the area.
inline uint8_t value_byte(const DecodeArgs& a, size_t i) { return 4 + i < a.avail ? a.entry[4 + i] : 0; }

}  // namespace kv::proto::settings
