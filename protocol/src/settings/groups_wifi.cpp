// The Wi-Fi groups: system, scanning, interface, and the WF operation group
// on the operation commands. No value of these groups is ever traced: the
// system group carries the network's secrets.
#include <cstddef>
#include <cstring>

#include "operation_items.h"
#include "protocol/api_wifi.h"
#include "setting_item_codec.h"

using namespace kv::proto::settings;
using namespace kv::proto::settings::operation;

namespace {

// ---------------------------------------------------------------- system
constexpr GroupRows kSystemRows{"WIFI_SYSTEM_GET", "WIFI_SYSTEM_REPLY", "WIFI_SYSTEM_SET"};

// Item 00 00: up to 16 characters (to the first zero), then 0x00, then 0xFF
// up to 17 bytes.
int32_t encode_system_name(const EncodeArgs& a, uint16_t*) {
  // Field 0's offset is 0, so the name is record bytes 0..15.
  const uint8_t* text = a.record + a.item.fields[0].offset;
  size_t n = 0;
  while (n < 16 && text[n] != 0) ++n;
  std::memcpy(a.out, text, n);
  a.out[n] = 0x00;
  // For ABC, n is 3: out[3] is 0x00 and bytes 4..16 are 0xFF. With 16 characters, out[16] is the
  // terminator and the fill length is 0.
  std::memset(a.out + n + 1, 0xFF, 17 - n - 1);
  return KV_OK;
}
// The first 16 of the 17 value bytes.
size_t decode_system_name(const DecodeArgs& a, int32_t*) {
  uint8_t* dst = a.record + a.item.fields[0].offset;
  for (size_t i = 0; i < 16; ++i) dst[i] = value_byte(a, i);
  // Returning 17 after copying 16 steps over the last value byte, so record byte 16, the first
  // byte of item 00 01, is not overwritten.
  return 17;
}

// Items 00 01 and 00 02: taken, and stepped over, only when the entry says
// it carries four bytes; otherwise the walk goes on right after the head.
size_t decode_four_bytes(const DecodeArgs& a, int32_t*) {
  // The length is read big-endian from bytes 2..3 of the entry head, and only when a whole head is
  // available; a shorter entry counts as length 0.
  const uint16_t len = a.avail >= kItemHeadSize ? be16(a.entry + 2) : 0;
  // Any other length, 0 or 6 alike, returns 0 and leaves the four record bytes as they were.
  if (len != 4) return 0;
  uint8_t* dst = a.record + a.item.fields[0].offset;
  for (size_t i = 0; i < 4; ++i) dst[i] = value_byte(a, i);
  return 4;
}

// These are the only values field 28 takes through one_of: 45 passes, while 40 is refused.
constexpr uint16_t kPollSeconds[] = {5, 10, 15, 20, 25, 30, 45, 60};

// four_bytes is a plain field with no accept rule. Items 00 01 and 00 02 give all four of their
// bytes the same bit, so the four are selected together.
constexpr FieldDef four_bytes(uint16_t offset, uint32_t bit) { return field(offset, bit); }

constexpr ItemDef kSystemItems[] = {
    coded_item(0x00, 0x00, 17, {field(0, 0x1)}, Codec{encode_system_name, decode_system_name}),
    coded_item(0x00, 0x01, 4, {four_bytes(16, 0x2), four_bytes(17, 0x2), four_bytes(18, 0x2), four_bytes(19, 0x2)},
               Codec{nullptr, decode_four_bytes}),
    coded_item(0x00, 0x02, 4, {four_bytes(20, 0x4), four_bytes(21, 0x4), four_bytes(22, 0x4), four_bytes(23, 0x4)},
               Codec{nullptr, decode_four_bytes}),
    item(0x00, 0x03, {field(24, 0x8, range(0, 1)), field(25, 0x10, range(0, 1)), field(26, 0x20, range(0, 1))}),
    item(0x00, 0x04, {field(27, 0x40, range(0, 1))}),
    item(0x00, 0x05, {field(28, 0x80, one_of(kPollSeconds))}),
    item(0x00, 0x06, {field(29, 0x100, range(0, 4))}),
    item(0x00, 0x07, {field(30, 0x200, range(0, 1))}),
};
// Item 00 03 holds three fields: read it first when one of them is selected.
constexpr GroupDef kSystem = group("WifiSystem", kSystemRows, kSystemItems, sizeof(WifiSystemSettings))
                                 .read_first({0x38, 0x38});
// Fields run 0..30, giving 31 bytes. The offsetof check pins member flag to byte 24, the first
// field of item 00 03.
static_assert(sizeof(WifiSystemSettings) == 31 && offsetof(WifiSystemSettings, flag) == 24);

// ---------------------------------------------------------------- scanning
constexpr GroupRows kScanningRows{"WIFI_SCANNING_GET", "WIFI_SCANNING_REPLY", "WIFI_SCANNING_SET"};

// Items 00 02 and 00 0A: a character pair whose second byte is 0xFF, or 0D 0A.
int32_t encode_char_pair(const EncodeArgs& a, uint16_t*) {
  // Both fields of each pair share one selection bit, so the two bytes are always written
  // together.
  const uint8_t first = a.record[a.item.fields[0].offset], second = a.record[a.item.fields[1].offset];
  // A second byte of 0xFF passes with any first byte; otherwise only 0D 0A is taken. So 0D FF and
  // 0D 0A pass, while 41 0A is refused.
  if (second != 0xFF && !(first == 0x0D && second == 0x0A)) return KV_ERR_ARGUMENT;
  a.out[0] = first;
  a.out[1] = second;
  return KV_OK;
}

// Field 6 accepts only these twelve codes.
constexpr uint16_t kScanningCodes[] = {1, 4, 9, 15, 18, 36, 72, 79, 80, 86, 90, 97};

constexpr ItemDef kScanningItems[] = {
    item(0x00, 0x00, {field(0, 0x1, range(0, 1))}),
    item(0x00, 0x01, {field(1, 0x2, range(0, 1))}),
    coded_item(0x00, 0x02, 2, {field(2, 0x4), field(3, 0x4)}, Codec{encode_char_pair, nullptr}),
    item(0x00, 0x03, {field(4, 0x8, range(0, 1))}),
    item(0x00, 0x04, {field(5, 0x10, range(0, 1))}),
    item(0x00, 0x05, {field(6, 0x20, one_of(kScanningCodes))}),
    item(0x00, 0x07, {bit_field(7, 0x40, 1), bit_field(8, 0x80, 0)}, kBits),
    item(0x00, 0x09, {field(9, 0x100, range(0, 127))}),
    coded_item(0x00, 0x0A, 2, {field(10, 0x200), field(11, 0x200)}, Codec{encode_char_pair, nullptr}),
    item(0x00, 0x0B, {field(12, 0x400, range(0, 5))}),
    item(0x00, 0x0C, {field(13, 0x800, range(0, 2))}),
    item(0x00, 0x0D, {field(14, 0x1000, range(0, 1))}),
    item(0x00, 0x0E, {field(15, 0x2000, range(0, 1))}),
    item(0x00, 0x0F, {field(16, 0x4000, range(0, 2))}),
};
// 0xC0 covers bits 0x40 and 0x80, the two bit fields of item 00 07, so that item is read first
// when either bit is selected.
constexpr GroupDef kScanning = group("WifiScanning", kScanningRows, kScanningItems, sizeof(WifiScanningSettings))
                                   .read_first({0xC0, 0xC0});
// Fields 0..16 give 17 bytes; item numbers 06 and 08 are not used.
static_assert(sizeof(WifiScanningSettings) == 17);

// ---------------------------------------------------------------- interface
constexpr GroupRows kInterfaceRows{"WF_INTERFACE_GET", "WF_INTERFACE_REPLY", "WF_INTERFACE_SET"};

// Item 00 0C: the six read-only bytes, last one first; a Set of them is refused.
int32_t refuse_read_only(const EncodeArgs&, uint16_t*) { return KV_ERR_ARGUMENT; }
// Value byte 5 lands in record byte 0 and value byte 0 in record byte 5, so wire 01 02 03 04 05 06
// reads as 06 05 04 03 02 01 at bytes 0..5.
size_t decode_reversed(const DecodeArgs& a, int32_t*) {
  uint8_t* dst = a.record + a.item.fields[0].offset;
  for (size_t i = 0; i < 6; ++i) dst[i] = value_byte(a, 5 - i);
  return 6;
}

// Item 00 15: the field, then 0x04; the Get steps over the second byte.
int32_t encode_with_04(const EncodeArgs& a, uint16_t*) {
  uint32_t v = 0;
  // A nonzero code from checked_value is returned before out is written. A field value of 3 goes
  // out as 03 04.
  if (const int32_t rc = checked_value(a, &v)) return rc;
  a.out[0] = static_cast<uint8_t>(v);
  a.out[1] = 0x04;
  return KV_OK;
}
// Only byte 0 goes to field 8, through write_field; returning 2 consumes the trailing byte as
// well.
size_t decode_first_of_two(const DecodeArgs& a, int32_t*) {
  write_field(a.record, a.item.fields[0], value_byte(a, 0));
  return 2;
}

// These are the values field 8 accepts; it travels as the first wire byte of item 00 15.
constexpr uint16_t kInterfaceField3[] = {0, 1, 3, 6};

// Bytes 0..5 belong to the read-only item, so item 00 14's two fields start at offset 6. Item 01
// 00 takes the last byte, 11.
constexpr ItemDef kInterfaceItems[] = {
    coded_item(0x00, 0x0C, 6, {field(0, 0x1)}, Codec{refuse_read_only, decode_reversed}),
    item(0x00, 0x14, {field(6, 0x2), field(7, 0x4)}),
    coded_item(0x00, 0x15, 2, {field(8, 0x8, one_of(kInterfaceField3))}, Codec{encode_with_04, decode_first_of_two}),
    item(0x00, 0x16, {field(9, 0x10)}),
    item(0x00, 0x17, {field(10, 0x20, range(0, 1))}),
    item(0x01, 0x00, {field(11, 0x40, range(0, 1))}),
};
// An empty Set still goes out, without data.
constexpr GroupDef kInterface = group("Wifi", kInterfaceRows, kInterfaceItems, sizeof(WifiSettings))
                                    .read_first({0x6, 0x6})
                                    .empty_set_sends();
// Fields run 0..11: six read-only bytes, then six one-byte fields.
static_assert(sizeof(WifiSettings) == 12);

// ---------------------------------------------------------------- WF operation
constexpr GroupRows kOperationRows{"OPERATION_GET", "OPERATION_REPLY", "OPERATION_SET"};

// The second arguments of shared run 0..10 and 13..16, around item 01 06, whose two bit fields
// take bytes 11 and 12. The 17 positions match the record size checked below.
constexpr ItemDef kWfItems[] = {
    shared(0x0009, 0), shared(0x0100, 1), shared(0x0101, 2), shared(0x0102, 3), shared(0x0103, 4),
    shared(0x0200, 5), shared(0x0201, 6), shared(0x0202, 7), shared(0x0006, 8), shared(0x0104, 9),
    shared(0x0105, 10),
    item(0x01, 0x06, {bit_field(11, 0x800, 0), bit_field(12, 0x1000, 1)}, kBits),
    shared(0x000B, 13), shared(0x0209, 14), shared(0x020B, 15), shared(0x020C, 16),
};
// 0x1800 is bits 0x800 and 0x1000, the two bit fields of item 01 06.
constexpr GroupDef kWf = group("WF_Operation", kOperationRows, kWfItems, sizeof(WF_OperationSettings))
                             .read_first({0x1800, 0x1800});
static_assert(sizeof(WF_OperationSettings) == 17);

}  // namespace

// Each Set/Get pair forwards the caller's record and mask with its group to set_group or get_group
// inside kv::guarded, with KV_ERR_FAILED as its code.
KV_PROTO_API int32_t SetWifiSystemSetting(HConnect h, const WifiSystemSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kSystem, h, rec, mask); });
}
KV_PROTO_API int32_t GetWifiSystemSetting(HConnect h, WifiSystemSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kSystem, h, rec, mask); });
}
KV_PROTO_API int32_t SetWifiScanningSetting(HConnect h, const WifiScanningSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kScanning, h, rec, mask); });
}
KV_PROTO_API int32_t GetWifiScanningSetting(HConnect h, WifiScanningSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kScanning, h, rec, mask); });
}
KV_PROTO_API int32_t SetWifi(HConnect h, const WifiSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kInterface, h, rec, mask); });
}
KV_PROTO_API int32_t GetWifi(HConnect h, WifiSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kInterface, h, rec, mask); });
}
// The WF operation group is sent under the OPERATION command names rather than a Wi-Fi row.
KV_PROTO_API int32_t SetWF_Operation(HConnect h, const WF_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kWf, h, rec, mask); });
}
KV_PROTO_API int32_t GetWF_Operation(HConnect h, WF_OperationSettings* rec, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kWf, h, rec, mask); });
}
