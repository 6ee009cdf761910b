// The output group (GetTransmission/SetTransmission) and the Bluetooth group
// (GetBluetooth/SetBluetooth).
#include <cstring>
#include <string>

#include "platform/settings.h"
#include "protocol/api_settings.h"
#include "setting_group_engine.h"

using namespace kv::proto::settings;

namespace {

// ---------------------------------------------------------------- output
constexpr GroupRows kOutputRows{"OUTPUT_GET", "OUTPUT_REPLY", "OUTPUT_SET"};

// Item 01 00: one terminator character (bit 0x008, sent with 0xFF after it)
// or two (bit 0x010); the two bits exclude each other.
int32_t encode_terminator(const EncodeArgs& a, uint16_t*) {
  const uint8_t first = a.record[3];
  if (a.mask & KV_TX_TERMINATOR1) {
    if (first > 0x7E && first != 0xFE && first != 0xFF) return KV_ERR_ARGUMENT;
    a.out[0] = first;
    a.out[1] = 0xFF;
  } else {
    if (first > 0x7E && first != 0xFF) return KV_ERR_ARGUMENT;
    a.out[0] = first;
    a.out[1] = a.record[4];  // not tested
  }
  return KV_OK;
}

// Items 01 01 and 01 02: a length 0..15, then 15 places: the characters up
// to the length (0x00..0x7E), zeros after it whatever the record holds.
int32_t encode_output_text(const EncodeArgs& a, uint16_t*) {
  const uint8_t* text = a.record + a.item.fields[0].offset;
  const uint8_t len = text[0];
  if (len > 15) return KV_ERR_ARGUMENT;
  a.out[0] = len;
  for (uint8_t i = 0; i < len; ++i) {
    if (text[1 + i] > 0x7E) return KV_ERR_ARGUMENT;
    a.out[1 + i] = text[1 + i];
  }
  return KV_OK;
}

// Copies the whole value as it comes.
size_t decode_copy(const DecodeArgs& a, int32_t*) {
  uint8_t* dst = a.record + a.item.fields[0].offset;
  for (uint16_t i = 0; i < a.item.wire_len; ++i) dst[i] = value_byte(a, i);
  return a.item.wire_len;
}

#if !KV_SCAN_BUILD
// Item 02 01: bit 1 is the data script switch (byte 39), bit 0 its opposite
// (byte 40); exactly one of them is set.
int32_t encode_script_switch(const EncodeArgs& a, uint16_t*) {
  const bool on = a.mask & KV_TX_DATA_SCRIPT, off = a.mask & KV_TX_DATA_SCRIPT_OFF;
  const uint8_t b39 = a.record[39], b40 = a.record[40];
  if (on && off) {
    if (b39 > 1 || b40 > 1 || b39 == b40) return KV_ERR_ARGUMENT;
    a.out[0] = static_cast<uint8_t>(b39 * 2 + b40);
  } else if (on) {
    if (b39 > 1) return KV_ERR_ARGUMENT;
    a.out[0] = static_cast<uint8_t>(b39 * 2 + (1 - b39));
  } else {
    if (b40 > 1) return KV_ERR_ARGUMENT;
    a.out[0] = static_cast<uint8_t>((1 - b40) * 2 + b40);
  }
  return KV_OK;
}
#endif

constexpr ItemDef kOutputItems[] = {
    item(0x00, 0x00, {field(0, 0x001, range(0, 99)), field(1, 0x002, range(0, 99)), field(2, 0x004, range(0, 99))}),
    coded_item(0x01, 0x00, 2, {field(3, KV_TX_TERMINATOR1), field(4, KV_TX_TERMINATOR2)}, Codec{encode_terminator, nullptr}),
    coded_item(0x01, 0x01, 16, {field(5, KV_TX_TEXT1)}, Codec{encode_output_text, decode_copy}),
    coded_item(0x01, 0x02, 16, {field(21, KV_TX_TEXT2)}, Codec{encode_output_text, decode_copy}),
    item(0x01, 0x03, {field(37, KV_TX_OPTION, range(0, 6))}),
#if !KV_SCAN_BUILD
    item(0x02, 0x00, {field(38, KV_TX_SCRIPT_NUMBER, range(1, 16))}),
    with_flags(coded_item(0x02, 0x01, 1, {bit_field(39, KV_TX_DATA_SCRIPT, 1), bit_field(40, KV_TX_DATA_SCRIPT_OFF, 0)},
                          Codec{encode_script_switch, nullptr}),
               kBits),
    item(0x02, 0x02, {field(41, KV_TX_SECURITY_SCRIPT, range(0, 1))}),
    item(0x02, 0x03, {field(42, KV_TX_SCRIPT_OPTION, range(0, 1))}),
#endif
};
constexpr GroupDef kOutput = group("Transmission", kOutputRows, kOutputItems, sizeof(TransmissionSettings))
                                 .read_first_same_mask()
                                 .exclusive(KV_TX_TERMINATOR1 | KV_TX_TERMINATOR2);
static_assert(sizeof(TransmissionSettings) == (kThisBuild == Build::Scan ? 38 : 43));

// ---------------------------------------------------------------- Bluetooth
constexpr GroupRows kBluetoothRows{"BT_INTERFACE_GET", "BT_INTERFACE_REPLY", "BT_INTERFACE_SET"};

// The PIN sent for an empty one: eight ASCII digits, from the environment
// when it holds exactly eight digits.
constexpr const char* kDefaultPin = "47190853";

std::string default_pin() {
  const std::string v = kv::settings::get_or("KESTRAVON_BT_DEFAULT_PIN", kDefaultPin);
  if (v.size() != 8) return kDefaultPin;
  for (char c : v)
    if (c < '0' || c > '9') return kDefaultPin;
  return v;
}

// A text of up to `places` characters (up to the first zero), then 0x00,
// then 0xFF up to the item's length.
void put_text(const uint8_t* text, size_t places, uint8_t* out, size_t wire_len) {
  size_t n = 0;
  while (n < places && text[n] != 0) ++n;
  std::memcpy(out, text, n);
  out[n] = 0x00;
  std::memset(out + n + 1, 0xFF, wire_len - n - 1);
}

int32_t encode_name(const EncodeArgs& a, uint16_t*) {
  put_text(a.record + 0, 16, a.out, 17);
  return KV_OK;
}

int32_t encode_pin(const EncodeArgs& a, uint16_t*) {
  const uint8_t* pin = a.record + 16;
  if (pin[0] == 0) {
    const std::string d = default_pin();
    std::memcpy(a.out, d.data(), 8);
    a.out[8] = 0x00;
  } else {
    put_text(pin, 8, a.out, 9);
  }
  return KV_OK;
}

// The Get copies the whole 17- and 9-byte values from the field's first
// byte; the last byte lands on the next field.
constexpr ItemDef kBluetoothItems[] = {
    coded_item(0x00, 0x00, 17, {field(0, 0x001)}, Codec{encode_name, decode_copy}),
    coded_item(0x00, 0x01, 9, {field(16, 0x002)}, Codec{encode_pin, decode_copy}),
    item(0x00, 0x02, {field(24, 0x004, range(0, 1))}),
    item(0x00, 0x03, {field(25, 0x008, range(1, 99)), field(26, 0x010, range(1, 99))}),
    item(0x00, 0x04, {field(27, 0x020, range(0, 4))}),
    item(0x00, 0x05, {field(28, 0x040, range(0, 1))}),
    item(0x00, 0x06, {field(29, 0x080, range(0, 1))}),
    item(0x00, 0x07, {field(30, 0x100, range(0, 1))}),
};
constexpr GroupDef kBluetooth = group("Bluetooth", kBluetoothRows, kBluetoothItems, sizeof(BluetoothSettings))
                                    .read_first_same_mask()
                                    .empty_get_sends()
                                    .empty_set_sends()
                                    .pause_after_set(500);
static_assert(sizeof(BluetoothSettings) == 31);

}  // namespace

namespace kv::proto::settings {
int32_t get_transmission(ConnectionSlot& s, uint8_t* record, uint32_t mask) { return run_get(kOutput, s, record, mask); }
}  // namespace kv::proto::settings

KV_PROTO_API int32_t GetTransmission(HConnect h, TransmissionSettings* s, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kOutput, h, s, mask); });
}
KV_PROTO_API int32_t SetTransmission(HConnect h, const TransmissionSettings* s, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kOutput, h, s, mask); });
}
KV_PROTO_API int32_t GetBluetooth(HConnect h, BluetoothSettings* s, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return get_group(kBluetooth, h, s, mask); });
}
KV_PROTO_API int32_t SetBluetooth(HConnect h, const BluetoothSettings* s, uint32_t mask) {
  return kv::guarded(KV_ERR_FAILED, [&] { return set_group(kBluetooth, h, s, mask); });
}
