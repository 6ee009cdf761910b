// Parameter converters: list index <-> stored bytes, for the parameters whose
// scanner encoding is not the list index itself. The value tables are in
// converter_tables.cpp.
#include "scan/converters.h"

#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "converter_tables.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/generation.h"

namespace kv::scan {
namespace {

using tables::ValueList;

// The reference points into the shared parameter image, so every decoder reads and every encoder
// writes it directly. The offset is used as given; callers pass offsets that the config map
// returned.
uint8_t& byte_at(int offset) { return parameter_image()[offset]; }

// Another parameter's byte, found by name; absent in the selected version
// gives no value and writes are skipped.
std::optional<uint8_t> read_named(std::string_view name) {
  // A negative offset means the selected version has no parameter of that name.
  int off = param_offset_named(name);
  if (off < 0) return std::nullopt;
  return byte_at(off);
}
void write_named(std::string_view name, uint8_t value) {
  int off = param_offset_named(name);
  if (off >= 0) byte_at(off) = value;
}
// The byte `back` places before offset, or nullptr before the image start.
uint8_t* byte_before(int offset, int back) {
  // Used for a byte ahead of a parameter: the byte one place back for eLightSrcDurationLo, and the
  // one two places back for eBTMinRSSI2D.
  return offset - back >= 0 ? &byte_at(offset - back) : nullptr;
}

// The module and version of the selected configuration are passed to the generation's feature
// test. Only a result of exactly 1 counts as the model having the feature.
bool model_uses(const char* host_list) {
  SelectedConfiguration sel = selected_configuration();
  return generation().model_has_feature(host_list, sel.module.c_str(), sel.version.c_str()) == 1;
}

// A linear search where the first match wins. For example, baud code 0 is found at position 7 of
// kBaudrate.
std::optional<uint8_t> position_of(const ValueList& list, uint8_t value) {
  for (size_t k = 0; k < list.values.size(); ++k)
    if (list.values[k] == value) return static_cast<uint8_t>(k);
  return std::nullopt;
}

// A table member: decode a byte outside the list to `miss`.
uint8_t decode_list(const ValueList& list, int offset, uint8_t miss) {
  // For example, kTriggerDelay stores 15 at position 4, so a stored 15 decodes to 4. A stored 16
  // is not in the list and decodes to kPlainRange.
  return position_of(list, byte_at(offset)).value_or(miss);
}
// A table member: an index outside the list stores nothing.
bool encode_list(const ValueList& list, uint8_t index, int offset) {
  // The byte is left unchanged on a false return. kTriggerDelay has 8 entries, so index 8 writes
  // nothing.
  if (index >= list.values.size()) return false;
  byte_at(offset) = list.values[index];
  return true;
}

// kToStored maps a list index to its value; for kCodePageEncode, index 1 gives 16. kToListIndex
// maps a value back to its index, so 16 gives 1. A missing value, an index out of range or any
// other direction gives 0.
int map_code_page(const ValueList& list, int direction, int value) {
  if (direction == kToStored)
    return value >= 0 && static_cast<size_t>(value) < list.values.size() ? list.values[value] : 0;
  if (direction == kToListIndex) {
    for (size_t k = 0; k < list.values.size(); ++k)
      if (list.values[k] == value) return static_cast<int>(k);
  }
  return 0;
}

// ---- output interface ---------------------------------------------------------
struct OutputBytes {
  int oi, nb, um, ibm, le, kl, sl;  // -1 when the version lacks the parameter
};

// The -1 for an absent parameter never equals a row's wanted byte, because those are all 0 or
// more. It only satisfies row fields that are -1.
int named_or_absent(std::string_view name) {
  auto v = read_named(name);
  return v ? *v : -1;
}

// The output interface byte comes from the given offset. The six companion bytes are found by
// name, so the version's layout decides where they are.
OutputBytes read_output_bytes(int offset) {
  return {byte_at(offset),           named_or_absent("NotebookKB"),   named_or_absent("UsbMergeData"),
          named_or_absent("IBMKeyBoardModel"), named_or_absent("LaserEmulation"),
          named_or_absent("KeyboardLayout"),   named_or_absent("KBSlowOutput")};
}

// HOST_AD_OLD is tested before HOST_AD. A model that passes both tests therefore uses the old
// table.
std::span<const tables::OutputRow> output_table() {
  if (model_uses("HOST_AD_OLD")) return tables::kOutputOld;
  if (model_uses("HOST_AD")) return tables::kOutputAd;
  return tables::kOutputOrdinary;
}

// A row value of -1 accepts any stored byte, including -1 for an absent parameter.
bool field_matches(int wanted, int stored) { return wanted < 0 || wanted == stored; }

bool row_matches(const tables::OutputRow& r, const OutputBytes& b) {
  // KL is tested only where the row asks for 0x10; the rows that store KL 0
  // do not require it when reading.
  return r.oi == b.oi && field_matches(r.nb, b.nb) && field_matches(r.um, b.um) &&
         field_matches(r.ibm, b.ibm) && field_matches(r.le, b.le) && field_matches(r.sl, b.sl) &&
         (r.kl != 0x10 || b.kl == 0x10);
}

}  // namespace

// ---- table-driven members ---------------------------------------------------------
uint8_t DecodeTriggerDelay(int offset) { return decode_list(tables::kTriggerDelay, offset, kPlainRange); }
// An index past the list reports kPlainRange and leaves the byte unchanged. This is the only
// table-driven encoder that reports a range error.
int32_t EncodeTriggerDelay(uint8_t index, int offset) {
  return encode_list(tables::kTriggerDelay, index, offset) ? 0 : kPlainRange;
}

uint8_t DecodeKeyboardStyle(int offset) { return decode_list(tables::kKeyboardStyle, offset, 0); }
// An index past the three entries leaves the byte as it was. The return is still 0.
int32_t EncodeKeyboardStyle(uint8_t index, int offset) {
  encode_list(tables::kKeyboardStyle, index, offset);
  return 0;
}

// A byte outside the list decodes to list index 2, the entry that stores baud code 5.
uint8_t DecodeBaudrate(int offset) { return decode_list(tables::kBaudrate, offset, 2); }
int32_t EncodeBaudrate(uint8_t index, int offset) {
  encode_list(tables::kBaudrate, index, offset);
  return 0;
}

uint8_t DecodeUARTDataFormat(int offset) { return decode_list(tables::kUartDataFormat, offset, 0); }
int32_t EncodeUARTDataFormat(uint8_t index, int offset) {
  encode_list(tables::kUartDataFormat, index, offset);
  return 0;
}

uint8_t DecodeSerialTimeout(int offset) { return decode_list(tables::kSerialTimeout, offset, 0); }
int32_t EncodeSerialTimeout(uint8_t index, int offset) {
  encode_list(tables::kSerialTimeout, index, offset);
  // The scanner's answer for every index up to 72 is 1; beyond that the
  // index is simply ignored.
  return index <= 72 ? 1 : 0;
}

uint8_t DecodePresentation(int offset) { return decode_list(tables::kPresentation, offset, 0); }
int32_t EncodePresentation(uint8_t index, int offset) {
  // Any index other than 0 or 1 stores 2, the value of list index 0.
  if (!encode_list(tables::kPresentation, index, offset)) byte_at(offset) = 2;
  return 0;
}

// The fallback is the stored byte itself, so a byte outside the list decodes to its own value. A
// stored 7 gives 7.
uint8_t DecodeAddonVoting(int offset) {
  return decode_list(tables::kAddonVoting, offset, byte_at(offset));
}
int32_t EncodeAddonVoting(uint8_t index, int offset) {
  encode_list(tables::kAddonVoting, index, offset);
  return 0;
}

// ---- computed and bit members ----------------------------------------------------------
uint8_t DecodeHHellDecodeLSCtrl(int offset) { return byte_at(offset) & 0x01; }
int32_t EncodeHHellDecodeLSCtrl(uint8_t index, int offset) {
  // Only bit 0 changes; the other seven bits of the byte are kept.
  byte_at(offset) = index ? (byte_at(offset) | 0x01) : (byte_at(offset) & ~0x01);
  return 0;
}

uint8_t DecodeHHellDecodeLSCtrlILL(int offset) { return (byte_at(offset) >> 1) & 0x01; }
int32_t EncodeHHellDecodeLSCtrlILL(uint8_t index, int offset) {
  // Only bit 1 changes; bit 0, which eHHellDecodeLSCtrl uses, and the rest are kept.
  byte_at(offset) = index ? (byte_at(offset) | 0x02) : (byte_at(offset) & ~0x02);
  return 0;
}

// Only a stored 3 decodes as 1. Encoding writes 3 for any nonzero index and 2 for index 0.
uint8_t DecodeHFreeDecodeLSCtrl(int offset) { return byte_at(offset) == 3 ? 1 : 0; }
int32_t EncodeHFreeDecodeLSCtrl(uint8_t index, int offset) {
  byte_at(offset) = index ? 3 : 2;
  return 0;
}

// Any nonzero byte decodes as 1. Encoding writes 0xFF or 0 and clears the byte just before the
// offset.
uint8_t DecodeLightSrcDurationLo(int offset) { return byte_at(offset) ? 1 : 0; }
int32_t EncodeLightSrcDurationLo(uint8_t index, int offset) {
  byte_at(offset) = index ? 0xFF : 0;
  // At offset 0 there is no earlier byte, so only the low byte is written.
  if (uint8_t* high = byte_before(offset, 1)) *high = 0;
  return 0;
}

uint8_t DecodeHandFreeTimeout(int offset) {
  int b = byte_at(offset);
  // A stored 0 stands for list index 4.
  if (b == 0) return 4;
  return static_cast<uint8_t>((b - 6) / 4);  // truncates toward zero
}
int32_t EncodeHandFreeTimeout(uint8_t index, int offset) {
  // Every index other than 4 is stored as 4·index+6. Index 2 stores 14, and (14-6)/4 decodes back
  // to 2.
  byte_at(offset) = index == 4 ? 0 : static_cast<uint8_t>(4 * index + 6);
  return 0;
}

uint8_t DecodeBeeperGRPitch(int offset) {
  // The pitch reads as 0 whenever BeeperGROnOff is 0 or absent. Otherwise the raw byte is
  // returned.
  return read_named("BeeperGROnOff").value_or(0) == 0 ? 0 : byte_at(offset);
}
int32_t EncodeBeeperGRPitch(uint8_t index, int offset) {
  // A nonzero pitch also switches BeeperGROnOff on, and 0 switches it off. Both bytes are written
  // before returning.
  write_named("BeeperGROnOff", index ? 1 : 0);
  byte_at(offset) = index;
  return 0;
}

// ---- members that combine parameters -------------------------------------------------------
uint8_t DecodeTriggerMode(int offset) {
  return position_of(tables::kTriggerMode, byte_at(offset)).value_or(1);
}
int32_t EncodeTriggerMode(uint8_t index, int offset) {
  // RereadDelay is set to 1 before the range check, so it is written even when the index is
  // rejected.
  write_named("RereadDelay", 1);
  if (index >= tables::kTriggerMode.values.size()) return kPlainRange;
  byte_at(offset) = tables::kTriggerMode.values[index];
  write_named("eAimerAutoOn", (index == 3 || index == 5 || index == 7) ? 0 : 1);
  return 0;
}

uint8_t DecodeAimerAutoOn(int offset) {
  // A stored TriggerMode of 3 decodes as 2 whatever this byte holds.
  if (read_named("TriggerMode") == uint8_t{3}) return 2;
  return byte_at(offset) ? 1 : 0;
}
int32_t EncodeAimerAutoOn(uint8_t index, int offset) {
  auto mode = read_named("TriggerMode");
  // Nothing is written unless TriggerMode is present and stored as 0 or 3. Otherwise the call
  // still returns 0.
  if (!mode || (*mode != 0 && *mode != 3)) return 0;
  if (index > 2) return kPlainRange;
  // Index 2 sets TriggerMode 3 and stores 0 here. Index 1 sets mode 0 and stores 1. Index 0 sets
  // mode 0 and stores 0.
  write_named("TriggerMode", index == 2 ? 3 : 0);
  byte_at(offset) = index == 1 ? 1 : 0;
  return 0;
}

uint8_t DecodeUARTRTSCTSOnOff(int offset) {
  // The three flags together give one choice. An absent flag counts as 0, and every combination
  // other than exactly one set flag decodes as 0.
  int r = byte_at(offset), x = read_named("UARTXOnOff").value_or(0), a = read_named("UARTAckNak").value_or(0);
  if (r == 1 && x == 0 && a == 0) return 1;
  if (r == 0 && x == 0 && a == 1) return 2;
  if (r == 0 && x == 1 && a == 0) return 3;
  return 0;
}
int32_t EncodeUARTRTSCTSOnOff(uint8_t index, int offset) {
  // Any index from 0 to 3 writes all three flags, so exactly one flag is set, or none for index 0.
  if (index > 3) return 0;
  byte_at(offset) = index == 1 ? 1 : 0;
  write_named("UARTAckNak", index == 2 ? 1 : 0);
  write_named("UARTXOnOff", index == 3 ? 1 : 0);
  return 0;
}

// The format byte is stored as given. BTQuantityOutput follows it as 1 for any nonzero format.
int32_t EncodeBatchOutputFormat(uint8_t index, int offset) {
  byte_at(offset) = index;
  write_named("BTQuantityOutput", index ? 1 : 0);
  return 0;
}

uint8_t DecodeBTQuantityOutput(int /*offset*/) {
  // The value comes from eBatchOutputFormat, not from this parameter's own byte.
  int off = param_offset_named("eBatchOutputFormat");
  if (off < 0) return 0;
  // Decoding also rewrites a stored 0xFF as 0 in the image, so the image changes even on a read.
  if (byte_at(off) == 0xFF) byte_at(off) = 0;
  return byte_at(off);
}
int32_t EncodeBTQuantityOutput(uint8_t index, int offset) {
  // Indices 0..2 set the flag to 0 or 1 and copy the index into eBatchOutputFormat. A larger index
  // writes nothing.
  if (index > 2) return 0;
  byte_at(offset) = index ? 1 : 0;
  write_named("eBatchOutputFormat", index);
  return 0;
}

uint8_t DecodeBTMinRSSI2D(int offset) {
  // The enable byte sits two bytes before the level. If it is missing or 0, the result is 0
  // whatever the level holds.
  uint8_t* enable = byte_before(offset, 2);
  if (!enable || *enable == 0) return 0;
  auto k = position_of(tables::kRssiLevels, byte_at(offset));
  // A stored 0xF0 gives position 2. A level outside the list decodes as 0.
  return k.value_or(0);
}
int32_t EncodeBTMinRSSI2D(uint8_t index, int offset) {
  uint8_t* enable = byte_before(offset, 2);
  // Index 0 clears only the enable byte and leaves the level byte as it was.
  if (index == 0) {
    if (enable) *enable = 0;
    return 0;
  }
  // An index past the four levels leaves the level byte as it is but still sets the enable byte.
  if (index < tables::kRssiLevels.values.size()) byte_at(offset) = tables::kRssiLevels.values[index];
  if (enable) *enable = 1;
  return 0;
}

uint8_t DecodePostAUSCustomFmt(int offset) {
  // A stored 1 in this byte decodes as 3 before the Hi byte is looked at.
  if (byte_at(offset) == 1) return 3;
  auto hi = read_named("ePostAUSCustomFmtHi");
  if (!hi) return 0;
  switch (*hi) {
    case 0xFF: return 0;
    case 0x00: return 1;
    case 0x7F: return 2;
    // Any other Hi byte is returned as it stands, as the list index.
    default: return *hi;
  }
}
int32_t EncodePostAUSCustomFmt(uint8_t index, int offset) {
  // The columns are this byte, Hi and Lo. Index 2, for example, stores 0, 0x7F and 0xFF.
  static constexpr uint8_t kRows[4][3] = {{0, 0xFF, 0xFF}, {0, 0, 0}, {0, 0x7F, 0xFF}, {1, 0, 0}};
  if (index > 3) return 0;
  byte_at(offset) = kRows[index][0];
  write_named("ePostAUSCustomFmtHi", kRows[index][1]);
  write_named("ePostAUSCustomFmtLo", kRows[index][2]);
  return 0;
}

uint8_t DecodeFixMntNGBeepOn(int offset) {
  // g is the BeeperGROnOff byte, treated as 0 when absent; n is this parameter's byte. Both set
  // gives 1, neither gives 0, only g gives 2 and only n gives 3.
  bool g = read_named("BeeperGROnOff").value_or(0) != 0, n = byte_at(offset) != 0;
  if (g && n) return 1;
  if (!g && !n) return 0;
  return g ? 2 : 3;
}
int32_t EncodeFixMntNGBeepOn(uint8_t index, int offset) {
  static constexpr uint8_t kRows[4][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};  // {g, n}
  if (index > 3) return 0;
  write_named("BeeperGROnOff", kRows[index][0]);
  byte_at(offset) = kRows[index][1];
  return 0;
}

// ---- members that depend on the model -------------------------------------------------------
uint8_t DecodeDollarSignControl(int offset) {
  // Here the list index is the stored byte itself. Other models go through kDollarSign.
  if (model_uses("HOST_AD_OLD")) return byte_at(offset);
  return decode_list(tables::kDollarSign, offset, 0);
}
int32_t EncodeDollarSignControl(uint8_t index, int offset) {
  if (model_uses("HOST_AD_OLD")) {
    byte_at(offset) = index;
  } else if (!encode_list(tables::kDollarSign, index, offset)) {
    // An index past the five entries stores 0, the value for none.
    byte_at(offset) = 0;
  }
  return 0;
}

uint8_t DecodeKeyboardLayout(int offset) {
  uint8_t b = byte_at(offset);
  // Stored 99 decodes to 18 on HOST_ST models and to 17 elsewhere. A stored 17 is always list
  // index 17.
  if (b == 99) return model_uses("HOST_ST") ? 18 : 17;
  if (b == 17) return 17;
  return position_of(tables::kKeyboardLayout, b).value_or(0);
}
int32_t EncodeKeyboardLayout(uint8_t index, int offset) {
  if (index < tables::kKeyboardLayout.values.size()) {
    byte_at(offset) = tables::kKeyboardLayout.values[index];
  } else if (index == 17) {
    byte_at(offset) = model_uses("HOST_ST") ? 17 : 99;
  } else if (index == 18) {
    byte_at(offset) = 99;
  }
  return 0;
}

uint8_t DecodeOutputInterface(int offset) {
  OutputBytes b = read_output_bytes(offset);
  // A stored output interface of 7 is list index 0, whatever the companion bytes hold.
  if (b.oi == 7) return 0;
  for (const tables::OutputRow& r : output_table())
    if (row_matches(r, b)) return static_cast<uint8_t>(r.index);
  return 0;
}
int32_t EncodeOutputInterface(uint8_t index, int offset) {
  // Index 0 writes only the interface byte and leaves the companion bytes as they are.
  if (index == 0) {
    byte_at(offset) = 7;
    return 0;
  }
  for (const tables::OutputRow& r : output_table()) {
    if (r.index != index) continue;
    byte_at(offset) = static_cast<uint8_t>(r.oi);
    // Fields of -1 are skipped. write_named also skips any parameter the version lacks.
    const std::pair<const char*, int> others[] = {{"NotebookKB", r.nb},     {"UsbMergeData", r.um},
                                                  {"IBMKeyBoardModel", r.ibm}, {"LaserEmulation", r.le},
                                                  {"KeyboardLayout", r.kl}, {"KBSlowOutput", r.sl}};
    for (const auto& [name, value] : others)
      if (value >= 0) write_named(name, static_cast<uint8_t>(value));
    // Only the first row with that index is used. An index with no row writes nothing, and the
    // return is still 0.
    break;
  }
  return 0;
}

// If the version has no OutputInterface parameter, the result is 0 and nothing is read.
uint8_t CurrentOutputInterface() {
  int off = param_offset_named("OutputInterface");
  return off < 0 ? 0 : DecodeOutputInterface(off);
}
int32_t StoreOutputInterface(uint8_t index) {
  int off = param_offset_named("OutputInterface");
  return off < 0 ? 0 : EncodeOutputInterface(index, off);
}

// ---- code pages ---------------------------------------------------------------------------------
int MapCodePageEncode(int direction, int value) { return map_code_page(tables::kCodePageEncode, direction, value); }
// These functions share map_code_page, so an unknown value or index gives 0 in either direction.
int MapCodePageOutput(int direction, int value) { return map_code_page(tables::kCodePageOutput, direction, value); }
int MapComCodepageOutput(int direction, int value) {
  return map_code_page(tables::kComCodepageOutput, direction, value);
}

// A stored code page that is not in the list decodes to index 0.
uint8_t DecodeCodePageEncode(int offset) { return static_cast<uint8_t>(MapCodePageEncode(kToListIndex, byte_at(offset))); }
int32_t EncodeCodePageEncode(uint8_t index, int offset) {
  byte_at(offset) = static_cast<uint8_t>(MapCodePageEncode(kToStored, index));
  return 0;
}
uint8_t DecodeCodePageOutput(int offset) { return static_cast<uint8_t>(MapCodePageOutput(kToListIndex, byte_at(offset))); }
int32_t EncodeCodePageOutput(uint8_t index, int offset) {
  byte_at(offset) = static_cast<uint8_t>(MapCodePageOutput(kToStored, index));
  return 0;
}
uint8_t DecodeComCodepageOutput(int offset) {
  return static_cast<uint8_t>(MapComCodepageOutput(kToListIndex, byte_at(offset)));
}
int32_t EncodeComCodepageOutput(uint8_t index, int offset) {
  byte_at(offset) = static_cast<uint8_t>(MapComCodepageOutput(kToStored, index));
  return 0;
}

// ---- formulas of get_ConfigParam / put_ConfigParam ----------------------------------------------
uint8_t DecodeInverted(int offset) { return byte_at(offset) == 0 ? 1 : 0; }
// A stored 0 decodes as 1, and any nonzero byte decodes as 0. Encoding writes 1 only for a value
// of 0.
int32_t EncodeInverted(uint8_t v, int offset) {
  byte_at(offset) = v == 0 ? 1 : 0;
  return 0;
}
// Values are stored as 2v+1, so 7 decodes to 3. An even byte is truncated: 6 decodes to 2, and 0
// decodes to 0.
uint8_t DecodeOddSteps(int offset) { return static_cast<uint8_t>((byte_at(offset) - 1) / 2); }
int32_t EncodeOddSteps(uint8_t v, int offset) {
  byte_at(offset) = static_cast<uint8_t>(2 * v + 1);
  return 0;
}
// A stored 1 decodes as 0. A stored 0 wraps to 255 through the cast.
uint8_t DecodePlusOne(int offset) { return static_cast<uint8_t>(byte_at(offset) - 1); }
int32_t EncodePlusOne(uint8_t v, int offset) {
  byte_at(offset) = static_cast<uint8_t>(v + 1);
  return 0;
}
int32_t EncodePlain(uint8_t v, int offset) {
  byte_at(offset) = v;
  return 0;
}

namespace {

// Entries are found by exact parameter name. eBatchOutputFormat and eBuzzerVolume have a null
// decoder, so a caller going through this table must test the decoder before calling it.
const Conversion kConversions[] = {
    {"TriggerMode", DecodeTriggerMode, EncodeTriggerMode},
    {"eAimerAutoOn", DecodeAimerAutoOn, EncodeAimerAutoOn},
    {"eTriggerDelay", DecodeTriggerDelay, EncodeTriggerDelay},
    {"eHHellDecodeLSCtrl", DecodeHHellDecodeLSCtrl, EncodeHHellDecodeLSCtrl},
    {"eHHellDecodeLSCtrlILL", DecodeHHellDecodeLSCtrlILL, EncodeHHellDecodeLSCtrlILL},
    {"eHFreeDecodeLSCtrl", DecodeHFreeDecodeLSCtrl, EncodeHFreeDecodeLSCtrl},
    {"eLightSrcDurationLo", DecodeLightSrcDurationLo, EncodeLightSrcDurationLo},
    {"KeyboardStyle", DecodeKeyboardStyle, EncodeKeyboardStyle},
    {"Baudrate", DecodeBaudrate, EncodeBaudrate},
    {"OutputInterface", DecodeOutputInterface, EncodeOutputInterface},
    {"UARTDataFormat", DecodeUARTDataFormat, EncodeUARTDataFormat},
    {"UARTRTSCTSOnOff", DecodeUARTRTSCTSOnOff, EncodeUARTRTSCTSOnOff},
    {"BeeperGRPitch", DecodeBeeperGRPitch, EncodeBeeperGRPitch},
    {"SerialTimeout", DecodeSerialTimeout, EncodeSerialTimeout},
    {"HandFreeTimeout", DecodeHandFreeTimeout, EncodeHandFreeTimeout},
    {"KeyboardLayout", DecodeKeyboardLayout, EncodeKeyboardLayout},
    {"DollarSignControl", DecodeDollarSignControl, EncodeDollarSignControl},
    {"PRESENTATION", DecodePresentation, EncodePresentation},
    {"eFixMntNGBeepOn", DecodeFixMntNGBeepOn, EncodeFixMntNGBeepOn},
    {"eAddonVoting", DecodeAddonVoting, EncodeAddonVoting},
    {"ePostAUSCustomFmtAuto", DecodePostAUSCustomFmt, EncodePostAUSCustomFmt},
    {"BTQuantityOutput", DecodeBTQuantityOutput, EncodeBTQuantityOutput},
    {"eBTMinRSSI2D", DecodeBTMinRSSI2D, EncodeBTMinRSSI2D},
    {"CodePage_Encode", DecodeCodePageEncode, EncodeCodePageEncode},
    {"CodePage_Output", DecodeCodePageOutput, EncodeCodePageOutput},
    {"COM_Codepage_Output", DecodeComCodepageOutput, EncodeComCodepageOutput},
    {"eBatchOutputFormat", nullptr, EncodeBatchOutputFormat},
    {"NoPowerOnBeep", DecodeInverted, EncodeInverted},
    {"TELOLD", DecodeInverted, EncodeInverted},
    {"BTDisVisionTimeout", DecodeOddSteps, EncodeOddSteps},
    {"eFixMntOKNGDuration", DecodePlusOne, EncodePlusOne},
    {"TransmisionTimes", DecodePlusOne, EncodePlusOne},
    {"eBuzzerVolume", nullptr, EncodePlain},
};

}  // namespace

// The first entry with that exact name is returned, or nullptr if none has it.
const Conversion* find_conversion(std::string_view param) {
  for (const Conversion& c : kConversions)
    if (param == c.param) return &c;
  return nullptr;
}

// Each entry's name is resolved to its index in the selected version on every call. An entry the
// version lacks gets a negative index and never matches, and a negative index asked for returns
// nullptr at once.
const Conversion* find_conversion_in(const Conversion* table, size_t count, int index) {
  if (index < 0) return nullptr;
  for (size_t k = 0; k < count; ++k)
    if (param_index_named(table[k].param) == index) return &table[k];
  return nullptr;
}

// This searches the full conversion table by the parameter's index in the selected version rather
// than by its name.
const Conversion* find_conversion_by_index(int index) {
  return find_conversion_in(kConversions, std::size(kConversions), index);
}

}  // namespace kv::scan
