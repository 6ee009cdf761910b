// Host interface groups: RS232, PS/2, USB HID, USB COM and emulation. The
// five differ on the wire only in the sub2 byte of their commands. Every
// Set waits 500 ms after its transaction; only RS232 and USB COM read first,
// for the one byte that carries bytes 6 and 7.
#include "protocol/api_settings.h"
#include "setting_group_engine.h"

using namespace kv::proto::settings;

namespace {

constexpr uint32_t kSetPause = 500;

// Each field's mask bit is its index, so field 3 is selected by mask bit 0x8.
constexpr FieldDef f(uint16_t i, Accept a) { return field(i, 1u << i, a); }

// ---- RS232 / USB COM item 00 01: a code travels as three flag bytes.
struct FlagCode {
  // This is the value kept in the settings record; flags are the three bytes that carry it on the
  // wire.
  uint8_t code;
  uint8_t flags[3];
};
// Each code maps to exactly one wire form. Decoding checks these forms in its own order instead of
// walking the table.
constexpr FlagCode kFlagCodes[] = {
    {10, {0x00, 0x00, 0x00}}, {11, {0x01, 0x00, 0x00}}, {12, {0x00, 0x00, 0x01}}, {13, {0x00, 0x01, 0x00}}};

// Reads the code at the item's first field offset and rejects it if the group's accept list does
// not take it. It then writes the three flag bytes of the matching entry. An accepted code missing
// from kFlagCodes still returns KV_ERR_ARGUMENT.
int32_t encode_flag_code(const EncodeArgs& a, uint16_t*) {
  const FieldDef& fd = a.item.fields[0];
  const uint8_t code = a.record[fd.offset];
  if (!fd.accept(code)) return KV_ERR_ARGUMENT;
  for (const FlagCode& c : kFlagCodes)
    if (c.code == code) {
      for (int i = 0; i < 3; ++i) a.out[i] = c.flags[i];
      return KV_OK;
    }
  return KV_ERR_ARGUMENT;
}

// The first byte equal to 1, checked in the order 0, 1, 2, decides the code, and all zeros give
// 10. For example, 00 01 00 decodes to 13. The return of 3 matches the three-byte width that
// coded_item declares.
size_t decode_flag_code(const DecodeArgs& a, int32_t*) {
  uint8_t code = 10;
  if (value_byte(a, 0) == 1)
    code = 11;
  else if (value_byte(a, 1) == 1)
    code = 13;
  else if (value_byte(a, 2) == 1)
    code = 12;
  a.record[a.item.fields[0].offset] = code;
  return 3;
}

// ---- PS2 item 00 00: 1 -> 01 00, 2 -> 00 00, 3 -> 00 01.
int32_t encode_ps2_code(const EncodeArgs& a, uint16_t*) {
  // Codes outside 1 to 3 are rejected before anything is written. Code 2 goes out as 00 00.
  const uint8_t code = a.record[0];
  if (code < 1 || code > 3) return KV_ERR_ARGUMENT;
  a.out[0] = code == 1 ? 1 : 0;
  a.out[1] = code == 3 ? 1 : 0;
  return KV_OK;
}

size_t decode_ps2_code(const DecodeArgs& a, int32_t*) {
  // A first byte of 1 wins over the second byte. Any pair that is neither 01 xx nor 00 01 reads
  // back as 2.
  a.record[0] = value_byte(a, 0) == 1 ? 1 : (value_byte(a, 1) == 1 ? 3 : 2);
  return 2;
}

constexpr uint16_t kDataBits[] = {2, 5, 8, 9, 10, 11};
constexpr uint16_t kRS232Codes[] = {10, 11, 12, 13};
constexpr uint16_t kUSBCOMCodes[] = {10, 12, 13};
constexpr uint16_t kByte4Tool[] = {1, 4, 9, 15, 18, 36, 72};  // and 73..255
constexpr uint16_t kByte4Scan[] = {1, 4, 9, 18, 36, 72};
constexpr uint16_t kKeyboardValues[] = {99};  // and 0..17
constexpr uint16_t kByte3Values[] = {0, 1, 6};

// Bytes 0 and 2 to 7 of RS232 and USB COM.
#define KV_SERIAL_TAIL                                                                        \
  item(0x00, 0x02, {f(2, range(2, 9))}),                                                     \
  item(0x00, 0x03, {f(3, one_of(kDataBits))}),                                               \
  item(0x00, 0x04, {f(4, one_of_or(kByte4Tool, 73, 255))}, 0, Build::Tool),                  \
  item(0x00, 0x04, {f(4, one_of_or(kByte4Scan, 73, 255))}, 0, Build::Scan),                  \
  item(0x00, 0x05, {f(5, any_value())}),                                                     \
  item(0x00, 0x06, {bit_field(6, 0x40, 0), bit_field(7, 0x80, 1)}, kBits)

// Items 00 00 and 00 01 are RS232's own. The rest come from KV_SERIAL_TAIL, whose item 00 04
// differs between builds.
constexpr ItemDef kRS232Items[] = {
    item(0x00, 0x00, {f(0, range(0, 1))}),
    coded_item(0x00, 0x01, 3, {f(1, one_of(kRS232Codes))}, Codec{encode_flag_code, decode_flag_code}),
    KV_SERIAL_TAIL,
};
// USB COM accepts no code 11, and its coded item 00 01 exists only in the tool build.
constexpr ItemDef kUSBCOMItems[] = {
    item(0x00, 0x00, {f(0, range(0, 1))}),
    coded_item(0x00, 0x01, 3, {f(1, one_of(kUSBCOMCodes))}, Codec{encode_flag_code, decode_flag_code}, 0,
               Build::Tool),
    KV_SERIAL_TAIL,
};
#undef KV_SERIAL_TAIL

// There is no item 00 05 here: field 5 travels in item 00 06.
constexpr ItemDef kPS2Items[] = {
    coded_item(0x00, 0x00, 2, {f(0, range(1, 3))}, Codec{encode_ps2_code, decode_ps2_code}),
    item(0x00, 0x01, {f(1, one_of_or(kKeyboardValues, 0, 17))}),
    item(0x00, 0x02, {f(2, range(0, 1))}),
    item(0x00, 0x03, {f(3, one_of(kByte3Values))}),
    item(0x00, 0x04, {f(4, range(0, 1))}),
    item(0x00, 0x06, {f(5, range(0, 3))}),
};

// USB HID has seven one-field items, fields 0 to 6, each on the item of the same number.
constexpr ItemDef kUSBHIDItems[] = {
    item(0x00, 0x00, {f(0, range(0, 1))}),
    item(0x00, 0x01, {f(1, one_of_or(kKeyboardValues, 0, 17))}),
    item(0x00, 0x02, {f(2, range(0, 1))}),
    item(0x00, 0x03, {f(3, one_of(kByte3Values))}),
    item(0x00, 0x04, {f(4, range(0, 1))}),
    item(0x00, 0x05, {f(5, range(0, 1))}),
    item(0x00, 0x06, {f(6, range(0, 3))}),
};

// Emulation uses plain ranges only, with no coded items.
constexpr ItemDef kEmulationItems[] = {
    item(0x00, 0x00, {f(0, range(0, 1))}), item(0x00, 0x01, {f(1, range(0, 1))}),
    item(0x00, 0x02, {f(2, range(0, 1))}), item(0x00, 0x03, {f(3, range(0, 6))}),
    item(0x00, 0x04, {f(4, range(0, 3))}), item(0x00, 0x05, {f(5, range(0, 2))}),
    item(0x00, 0x06, {f(6, range(0, 4))}),
};

// Item 00 06 of RS232 and USB COM is read before a Set that touches it.
constexpr TriggeredRead kSharedByteRead{0xC0, 0xC0};

// Mask 0xC0 holds the bits of fields 6 and 7, which share item 00 06. Setting either one triggers
// the read so the other bit keeps its current value. Every Set then pauses 500 ms.
constexpr GroupDef kRS232 =
    group("RS232", {"INTERFACE_GET", "INTERFACE_REPLY", "INTERFACE_SET"}, kRS232Items, sizeof(RS232Settings))
        .read_first(kSharedByteRead)
        .pause_after_set(kSetPause);
// Every PS2 field has its own item, so no read is needed before a Set.
constexpr GroupDef kPS2 = group("PS2", {"INTERFACE_PS_2_GET", "INTERFACE_PS_2_REPLY", "INTERFACE_PS_2_SET"},
                                kPS2Items, sizeof(PS2Settings))
                              .pause_after_set(kSetPause);
constexpr GroupDef kUSBHID =
    group("USBHID", {"INTERFACE_USBHID_GET", "INTERFACE_USBHID_REPLY", "INTERFACE_USBHID_SET"}, kUSBHIDItems,
          sizeof(USBHIDSettings))
        .pause_after_set(kSetPause);
constexpr GroupDef kUSBCOM =
    group("USBCOM", {"INTERFACE_USBCOM_GET", "INTERFACE_USBCOM_REPLY", "INTERFACE_USBCOM_SET"}, kUSBCOMItems,
          sizeof(USBCOMSettings))
        .read_first(kSharedByteRead)
        .pause_after_set(kSetPause);
constexpr GroupDef kEmulation =
    group("Emulation", {"INTERFACE_EMULATION_GET", "INTERFACE_EMULATION_REPLY", "INTERFACE_EMULATION_SET"},
          kEmulationItems, sizeof(EmulationSettings))
        .pause_after_set(kSetPause);

}  // namespace

// Expands to a Set/Get pair for one group. Each call runs inside kv::guarded with KV_ERR_FAILED as
// its fallback result.
#define KV_INTERFACE_PAIR(Name, Record, Group)                                                  \
  KV_PROTO_API int32_t Set##Name(HConnect h, const Record* s, uint32_t mask) {                 \
    return kv::guarded(KV_ERR_FAILED, [&] { return set_group(Group, h, s, mask); });           \
  }                                                                                             \
  KV_PROTO_API int32_t Get##Name(HConnect h, Record* s, uint32_t mask) {                       \
    return kv::guarded(KV_ERR_FAILED, [&] { return get_group(Group, h, s, mask); });           \
  }

// Produces SetRS232/GetRS232 and the four pairs after it, each bound to its own GroupDef.
KV_INTERFACE_PAIR(RS232, RS232Settings, kRS232)
KV_INTERFACE_PAIR(PS2, PS2Settings, kPS2)
KV_INTERFACE_PAIR(USBHID, USBHIDSettings, kUSBHID)
KV_INTERFACE_PAIR(USBCOM, USBCOMSettings, kUSBCOM)
KV_INTERFACE_PAIR(Emulation, EmulationSettings, kEmulation)
