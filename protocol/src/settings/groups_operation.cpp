// The operation groups TS, LS, BT, FS, SE and (tool build) G70 on the
// OPERATION_GET / OPERATION_SET commands.
#include "operation_items.h"
#include "protocol/api_operation.h"

using namespace kv::proto::settings;
using namespace kv::proto::settings::operation;

namespace kv::proto::settings::operation {

// Stores the item's first field from the record into *v even when the value is refused. The
// KV_ERR_ARGUMENT result lets each encoder below return before it writes any output byte.
int32_t checked_value(const EncodeArgs& a, uint32_t* v) {
  const FieldDef& f = a.item.fields[0];
  *v = field_value(a, f);
  return f.accept(*v) ? KV_OK : KV_ERR_ARGUMENT;
}

// Value 0 goes out as 00 00 and value 3 as 01 03. Only the presence byte depends on whether the
// value is zero.
int32_t encode_count_pair(const EncodeArgs& a, uint16_t*) {
  uint32_t v = 0;
  if (const int32_t rc = checked_value(a, &v)) return rc;
  a.out[0] = v ? 0x01 : 0x00;
  a.out[1] = static_cast<uint8_t>(v);
  return KV_OK;
}

// A pair 01 07 matches neither branch and leaves the record's field as it was. It still consumes 2
// bytes so that the following items stay aligned.
size_t decode_count_pair(const DecodeArgs& a, int32_t*) {
  const uint8_t first = value_byte(a, 0), second = value_byte(a, 1);
  if (first == 0) {
    write_field(a.record, a.item.fields[0], 0);
  } else if (second >= 1 && second <= 4) {
    write_field(a.record, a.item.fields[0], second);
  }
  return 2;
}

}  // namespace kv::proto::settings::operation

namespace {

// TS, LS, BT, FS, SE and G70 all use these three rows. The groups differ only in their item tables
// and options.
constexpr GroupRows kOperationRows{"OPERATION_GET", "OPERATION_REPLY", "OPERATION_SET"};

// ---------------------------------------------------------------- model refusals
constexpr uint16_t kTsRefusedModes[] = {1, 5, 7, 8};
// This is the single mode refused by kSeRefusal.
constexpr uint16_t kModeOne[] = {1};
// L814, L811, L314, L311 lack four TS modes (checked by the scan build's Set only).
constexpr Refusal kTsRefusal{13, 16, one_of(kTsRefusedModes), Build::Scan};
// ... and item 00 01 of the LS group altogether.
constexpr Refusal kLsRefusal{13, 16, any_value(), Build::Both};
// SE964 and SE961 lack SE mode 1.
constexpr Refusal kSeRefusal{27, 28, one_of(kModeOne), Build::Both};

// ---------------------------------------------------------------- TS
constexpr ItemDef kTsItems[] = {
    item(0x10, 0x00, {field(0, 0x1, range(0, 9), &kTsRefusal)}),
    shared(0x0005, 1), shared(0x0007, 2), shared(0x0001, 3), shared(0x0002, 4), shared(0x0009, 5),
    shared(0x000A, 6), shared(0x0102, 7), shared(0x0103, 8), shared(0x0204, 9), shared(0x0003, 10),
    shared(0x0004, 11), shared(0x0006, 12), shared(0x0008, 13), shared(0x0100, 14), shared(0x0101, 15),
    shared(0x0104, 16), shared(0x0200, 17), shared(0x0201, 18), shared(0x0202, 19), shared(0x0203, 20),
    shared(0x0206, 21), shared(0x0105, 22), shared(0x0208, 23), shared(0x000B, 24),
    only_in(shared(0x0209, 25), Build::Tool), only_in(shared(0x020B, 26), Build::Tool),
    only_in(shared(0x020C, 27), Build::Tool),
};
#if KV_SCAN_BUILD
// In the scan build TS holds fields 0 to 24, one byte each, which gives the 25 bytes asserted. The
// tool-only items 02 09, 02 0B and 02 0C add fields 25 to 27.
constexpr GroupDef kTs =
    group("TS_Operation", kOperationRows, kTsItems, sizeof(TS_OperationSettings)).reply_length_checked();
static_assert(sizeof(TS_OperationSettings) == 25);
#else
// The tool build's Set reads first (the values read are not used).
constexpr GroupDef kTs = group("TS_Operation", kOperationRows, kTsItems, sizeof(TS_OperationSettings))
                             .read_first({0x6, 0x6}, {0x180, 0x180})
                             .reply_length_checked();
// Tool-build TS holds fields 0 to 27. Masks 0x6 (fields 1 and 2) and 0x180 (fields 7 and 8) are
// the same read triggers the G70 group uses.
static_assert(sizeof(TS_OperationSettings) == 28);
#endif

// ---------------------------------------------------------------- LS
constexpr uint16_t kLsModes[] = {0, 2, 4, 9, 11};
// These are the values accepted for LS field 1 on item 40 01.
constexpr uint16_t kLsField1[] = {3, 5, 10};
// LS has two own items and fields 2 onwards are shared. kLsRefusal is attached to field 3, the
// shared item 00 01.
constexpr ItemDef kLsItems[] = {
    item(0x40, 0x00, {field(0, 0x1, one_of(kLsModes))}),
    item(0x40, 0x01, {field(1, 0x2, one_of(kLsField1))}),
    shared(0x0007, 2), shared(0x0001, 3, &kLsRefusal), shared(0x0002, 4), shared(0x0009, 5),
    shared(0x0102, 6), shared(0x0103, 7), shared(0x0204, 8), shared(0x0003, 9), shared(0x0004, 10),
    shared(0x0006, 11), shared(0x0008, 12), shared(0x0100, 13), shared(0x0101, 14), shared(0x0104, 15),
    shared(0x0200, 16), shared(0x0201, 17), shared(0x0202, 18), shared(0x0203, 19), shared(0x0206, 20),
    shared(0x0105, 21), shared(0x0208, 22), shared(0x000B, 23), shared(0x0209, 24), shared(0x020B, 25),
    shared(0x020C, 26),
};
// The LS Get does not check the reply's length.
constexpr GroupDef kLs = group("LS_Operation", kOperationRows, kLsItems, sizeof(LS_OperationSettings));
// Fields 0 to 26, one byte each, make the 27 asserted bytes.
static_assert(sizeof(LS_OperationSettings) == 27);

// ---------------------------------------------------------------- BT
constexpr uint16_t kBtModes[] = {0, 2};
// Items 50 00, 51 00 to 51 04 and 52 00 hold fields 0 to 6 under masks 0x1 to 0x40. The shared
// items continue from field 7.
constexpr ItemDef kBtItems[] = {
    item(0x50, 0x00, {field(0, 0x1, one_of(kBtModes))}),
    item(0x51, 0x00, {field(1, 0x2, range(0, 1))}),
    item(0x51, 0x01, {field(2, 0x4, range(0, 2))}),
    item(0x51, 0x02, {field(3, 0x8, range(0, 1))}),
    item(0x51, 0x03, {field(4, 0x10, range(0x00, 0x7E))}),
    item(0x51, 0x04, {field(5, 0x20, range(0, 2))}),
    item(0x52, 0x00, {field(6, 0x40, range(0, 7))}),
    shared(0x0007, 7), shared(0x0002, 8), shared(0x0009, 9), shared(0x0102, 10), shared(0x0103, 11),
    shared(0x0003, 12), shared(0x0004, 13), shared(0x0006, 14), shared(0x0008, 15), shared(0x0100, 16),
    shared(0x0101, 17), shared(0x0104, 18), shared(0x0200, 19), shared(0x0201, 20), shared(0x0202, 21),
    shared(0x0203, 22), shared(0x0206, 23), shared(0x0105, 24), shared(0x0208, 25), shared(0x000B, 26),
    shared(0x0106, 27), shared(0x0209, 28), shared(0x020B, 29), shared(0x020C, 30),
};
// BT is the only operation group here that sets a Get timeout: 5000 ms.
constexpr GroupDef kBt = group("BT_Operation", kOperationRows, kBtItems, sizeof(BT_OperationSettings))
                             .get_timeout(5000)
                             .reply_length_checked();
// Fields 0 to 30, one byte each.
static_assert(sizeof(BT_OperationSettings) == 31);

// ---------------------------------------------------------------- FS
// Item 20 02 (field 4): four byte pairs for 0..3.
constexpr uint8_t kFsPairs[4][2] = {{0x00, 0x00}, {0x01, 0x01}, {0x00, 0x01}, {0x01, 0x00}};

// checked_value has already limited v to 0 to 3, so the table index stays inside kFsPairs. For
// example, 2 goes out as 00 01.
int32_t encode_fs_pair(const EncodeArgs& a, uint16_t*) {
  uint32_t v = 0;
  if (const int32_t rc = checked_value(a, &v)) return rc;
  a.out[0] = kFsPairs[v][0];
  a.out[1] = kFsPairs[v][1];
  return KV_OK;
}
// Every pair is tested against all four rows. A byte other than 0 or 1, such as 02 00, matches
// none of them and leaves the field unchanged.
size_t decode_fs_pair(const DecodeArgs& a, int32_t*) {
  for (uint8_t v = 0; v < 4; ++v)
    if (value_byte(a, 0) == kFsPairs[v][0] && value_byte(a, 1) == kFsPairs[v][1])
      write_field(a.record, a.item.fields[0], v);
  return 2;
}

// Item 20 04: field 22 is a count 0..15 of the block bytes that follow it;
// the value is always 16 bytes, zero after the counted ones.
constexpr uint16_t kFsBlock = offsetof(FS_OperationSettings, block);
// The count is checked against 0 to 15 before the copy, so at most 15 block bytes land in out[1]
// to out[15]. A count of 3 sends 03 b0 b1 b2 followed by zeros.
int32_t encode_fs_block(const EncodeArgs& a, uint16_t*) {
  uint32_t count = 0;
  if (const int32_t rc = checked_value(a, &count)) return rc;
  a.out[0] = static_cast<uint8_t>(count);
  for (uint32_t i = 0; i < count; ++i) a.out[1 + i] = a.record[kFsBlock + i];
  return KV_OK;  // the rest of the 16 bytes is already zero
}
// All 15 block bytes are copied whatever count the reply gives, so bytes after the counted ones
// are overwritten with what the scanner sent.
size_t decode_fs_block(const DecodeArgs& a, int32_t*) {
  a.record[a.item.fields[0].offset] = value_byte(a, 0);
  for (uint16_t i = 0; i < 15; ++i) a.record[kFsBlock + i] = value_byte(a, 1 + i);
  return 16;
}

// These are the modes accepted for FS field 0 on item 20 00.
constexpr uint16_t kFsModes[] = {0, 1, 2, 4, 6};
// Item 20 01 carries fields 1, 2 and 3 (masks 0x2, 0x4, 0x8). Field 22's mask 0x400000 is 1 << 22.
constexpr ItemDef kFsItems[] = {
    item(0x20, 0x00, {field(0, 0x1, one_of(kFsModes))}),
    item(0x20, 0x01, {field(1, 0x2, range(0, 3)), field(2, 0x4, range(0, 3)), field(3, 0x8, ranges(0, 10, 0x81, 0xE3))}),
    coded_item(0x20, 0x02, 2, {field(4, 0x10, range(0, 3))}, Codec{encode_fs_pair, decode_fs_pair}),
    item(0x20, 0x03, {field(5, 0x20, ranges(0, 8, 0x81, 0xE3))}),
    shared(0x0102, 6), shared(0x0204, 7), shared(0x0003, 8), shared(0x0004, 9), shared(0x0006, 10),
    shared(0x0008, 11), shared(0x0100, 12), shared(0x0101, 13), shared(0x0104, 14), shared(0x0200, 15),
    shared(0x0201, 16), shared(0x0202, 17), shared(0x0203, 18), shared(0x0206, 19), shared(0x0208, 20),
    shared(0x000B, 21),
    coded_item(0x20, 0x04, 16, {field(22, 0x400000, range(0, 15))}, Codec{encode_fs_block, decode_fs_block}),
};
// Fields 1 to 3 share an item: the Set always reads with the caller's mask.
constexpr GroupDef kFs = group("FS_Operation", kOperationRows, kFsItems, sizeof(FS_OperationSettings))
                             .read_first_same_mask()
                             .reply_length_checked();
// The 23 one-byte fields 0 to 22 come first, then the 15 block bytes, giving 23 + 15 = 38. That
// places the block at offset 23.
static_assert(sizeof(FS_OperationSettings) == 38 && kFsBlock == 23);

// ---------------------------------------------------------------- SE
constexpr uint16_t kSeModes[] = {0, 1, 2, 4, 6, 9};
// SE takes field 1 from item 00 07 with the same double range FS uses for field 5.
constexpr ItemDef kSeItems[] = {
    item(0x30, 0x00, {field(0, 0x1, one_of(kSeModes), &kSeRefusal)}),
    item(0x00, 0x07, {field(1, 0x2, ranges(0, 8, 0x81, 0xE3))}),  // wider here than in the other groups
    shared(0x0009, 2), shared(0x0105, 3), shared(0x0204, 4), shared(0x0003, 5), shared(0x0004, 6),
    shared(0x0006, 7), shared(0x0008, 8), shared(0x0100, 9), shared(0x0101, 10), shared(0x0104, 11),
    shared(0x0200, 12), shared(0x0201, 13), shared(0x0202, 14), shared(0x0203, 15), shared(0x0206, 16),
    shared(0x0208, 17), shared(0x000B, 18),
};
constexpr GroupDef kSe =
    group("SE_Operation", kOperationRows, kSeItems, sizeof(SE_OperationSettings)).reply_length_checked();
// Fields 0 to 18, one byte each.
static_assert(sizeof(SE_OperationSettings) == 19);

#if !KV_SCAN_BUILD
// ---------------------------------------------------------------- G70
constexpr uint16_t kG70Modes[] = {0, 1, 2, 4, 5, 6, 7, 9, 13};
constexpr uint16_t kG70Field4[] = {10, 11, 12};
// Field 5 on item 70 04 accepts only these values.
constexpr uint16_t kG70Field5[] = {2, 4, 8, 10, 15, 20, 30, 40};
constexpr uint16_t kG70Field6[] = {0x00, 0xFF};

// Item 70 00: the mode, 0x01, then 0x00 for modes 4, 6 and 7, 0x01 for the others.
int32_t encode_g70_mode(const EncodeArgs& a, uint16_t*) {
  uint32_t v = 0;
  if (const int32_t rc = checked_value(a, &v)) return rc;
  a.out[0] = static_cast<uint8_t>(v);
  a.out[1] = 0x01;
  a.out[2] = (v == 4 || v == 6 || v == 7) ? 0x00 : 0x01;
  return KV_OK;
}
// Only the first byte is read. An unaccepted mode such as 3 leaves the field unchanged, but all 3
// bytes are still consumed.
size_t decode_g70_mode(const DecodeArgs& a, int32_t*) {
  const uint8_t mode = value_byte(a, 0);
  if (a.item.fields[0].accept(mode)) write_field(a.record, a.item.fields[0], mode);
  return 3;
}

// Item 70 03: 10 as 00 00, 11 as 01 00, 12 as 00 03.
int32_t encode_g70_field4(const EncodeArgs& a, uint16_t*) {
  uint32_t v = 0;
  if (const int32_t rc = checked_value(a, &v)) return rc;
  a.out[0] = v == 11 ? 0x01 : 0x00;
  a.out[1] = v == 12 ? 0x03 : 0x00;
  return KV_OK;
}
// Byte 0 is checked first, so 01 03 decodes as 11, not 12.
size_t decode_g70_field4(const DecodeArgs& a, int32_t*) {
  const uint8_t v = value_byte(a, 0) == 1 ? 11 : value_byte(a, 1) == 3 ? 12 : 10;
  write_field(a.record, a.item.fields[0], v);
  return 2;
}

// Item 70 05: 00, then the field (00 or FF).
int32_t encode_g70_field6(const EncodeArgs& a, uint16_t*) {
  uint32_t v = 0;
  if (const int32_t rc = checked_value(a, &v)) return rc;
  a.out[0] = 0x00;
  a.out[1] = static_cast<uint8_t>(v);
  return KV_OK;
}
// Byte 0 is ignored. Any second byte other than 00 or FF leaves the field as it was.
size_t decode_g70_field6(const DecodeArgs& a, int32_t*) {
  const uint8_t v = value_byte(a, 1);
  if (v == 0x00 || v == 0xFF) write_field(a.record, a.item.fields[0], v);
  return 2;
}

// Items 70 01 and 70 06 each carry two fields, which is why kG70 reads first under masks 0x6 and
// 0x180.
constexpr ItemDef kG70Items[] = {
    coded_item(0x70, 0x00, 3, {field(0, 0x1, one_of(kG70Modes))}, Codec{encode_g70_mode, decode_g70_mode}),
    item(0x70, 0x01, {bit_field(1, 0x2, 1), bit_field(2, 0x4, 0)}, kBits),
    item(0x70, 0x02, {field(3, 0x8, range(2, 3))}),
    coded_item(0x70, 0x03, 2, {field(4, 0x10, one_of(kG70Field4))}, Codec{encode_g70_field4, decode_g70_field4}),
    item(0x70, 0x04, {field(5, 0x20, one_of(kG70Field5))}),
    coded_item(0x70, 0x05, 2, {field(6, 0x40, one_of(kG70Field6))}, Codec{encode_g70_field6, decode_g70_field6}),
    item(0x70, 0x06, {field(7, 0x80, range(0, 1)), field(8, 0x100, range(0, 1))}),
    item(0x70, 0x07, {field(9, 0x200, range(0, 1))}),
    item(0x70, 0x08, {field(10, 0x400, range(0, 1))}),
};
// Items 70 01 and 70 06 hold two fields each: read them first when selected.
constexpr GroupDef kG70 = group("G70_Operation", kOperationRows, kG70Items, sizeof(G70_OperationSettings))
                              .read_first({0x6, 0x6}, {0x180, 0x180})
                              .reply_length_checked();
// Fields 0 to 10, one byte each.
static_assert(sizeof(G70_OperationSettings) == 11);
#endif

}  // namespace

// Each exported pair binds one GroupDef. The mask selects fields by their bit, and set_group and
// get_group do the transaction.
KV_PROTO_API int32_t SetTS_Operation(HConnect h, const TS_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kTs, h, rec, mask); });
}
KV_PROTO_API int32_t GetTS_Operation(HConnect h, TS_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kTs, h, rec, mask); });
}
KV_PROTO_API int32_t SetLS_Operation(HConnect h, const LS_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kLs, h, rec, mask); });
}
KV_PROTO_API int32_t GetLS_Operation(HConnect h, LS_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kLs, h, rec, mask); });
}
KV_PROTO_API int32_t SetBT_Operation(HConnect h, const BT_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kBt, h, rec, mask); });
}
KV_PROTO_API int32_t GetBT_Operation(HConnect h, BT_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kBt, h, rec, mask); });
}
KV_PROTO_API int32_t SetFS_Operation(HConnect h, const FS_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kFs, h, rec, mask); });
}
KV_PROTO_API int32_t GetFS_Operation(HConnect h, FS_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kFs, h, rec, mask); });
}
KV_PROTO_API int32_t SetSE_Operation(HConnect h, const SE_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kSe, h, rec, mask); });
}
KV_PROTO_API int32_t GetSE_Operation(HConnect h, SE_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kSe, h, rec, mask); });
}
#if !KV_SCAN_BUILD
// The G70 entry points exist only outside the scan build, like kG70 itself.
KV_PROTO_API int32_t SetG70_Operation(HConnect h, const G70_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kG70, h, rec, mask); });
}
KV_PROTO_API int32_t GetG70_Operation(HConnect h, G70_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kG70, h, rec, mask); });
}
#endif
