// First-generation parameter converters and the conversion table of
// get_ConfigParam / put_ConfigParam. Parameters that the two generations
// encode alike use the engine's converters.
#include "scanvira/converters.h"

#include <iterator>
#include <optional>

#include "platform/export.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scanvira/connection.h"

namespace kv::scanvira {

namespace {

using kv::scan::Conversion;

// A reference into the parameter image, so an assignment through it changes the image directly.
uint8_t& byte_at(int offset) { return kv::scan::parameter_image()[offset]; }

// Gives -1 for a name with no offset. A row value of -1 still matches that, but any other row
// value does not.
int named_byte(const char* name) {
  const int off = kv::scan::param_offset_named(name);
  return off < 0 ? -1 : byte_at(off);
}
// Unknown names and negative values write nothing. A row's -1 therefore leaves that byte as it
// was.
void write_named(const char* name, int value) {
  const int off = kv::scan::param_offset_named(name);
  if (off >= 0 && value >= 0) byte_at(off) = static_cast<uint8_t>(value);
}

// ---- TriggerMode ------------------------------------------------------------------
constexpr uint8_t kTriggerModes[] = {9, 0, 2, 6, 8, 1, 7, 5, 4};

// ---- OutputInterface ----------------------------------------------------------------
// The bytes an interface row names; -1 where it names none. KL is written,
// never read back.
struct OutputRow {
  int index;
  int oi, nb, um, ibm, le, kl, ks, u3;
  // A write-only row is skipped when decoding, so a row whose bytes equal another row's can exist
  // without ambiguity.
  bool read = true;  // false: the row is written only
};
constexpr int x = -1;  // the row names no value for this byte
//                          index OI  NB  UM  IBM   LE  KL  KS  U3
constexpr OutputRow kOld[] = {{1, 0, x, x, x, x, x, x, x},
                              {2, 4, x, x, x, x, x, x, x},
                              {3, 1, 1, x, x, x, 0, x, x},
                              {4, 1, 0, x, x, x, 0, x, x},
                              {5, 2, x, 0, x, x, x, x, x},
                              {6, 2, x, 1, x, x, x, x, x},
                              {7, 3, x, x, 112, x, x, x, x},
                              {8, 3, x, x, 113, x, x, x, x},
                              {9, 3, x, x, 114, x, x, x, x},
                              {10, 3, x, x, 115, x, x, x, x},
                              {11, 3, x, x, 116, x, x, x, x},
                              {12, 3, x, x, 117, x, x, x, x},
                              {13, 3, x, x, 118, x, x, x, x},
                              {14, 3, x, x, 119, x, x, x, x},
                              {15, 3, x, x, 120, x, x, x, x},
                              {16, 3, x, x, 121, x, x, x, x},
                              {17, 3, x, x, 128, x, x, x, x},
                              // Reads back as row 3.
                              {18, 1, 1, x, x, x, 16, x, x, false}};
// HOST_AD rows. Rows 4 and 5 differ only in the KS byte, and rows 2 and 6 differ only in LE.
constexpr OutputRow kAd[] = {{1, 0, x, x, x, x, x, x, x},    {2, 4, x, x, x, 0, x, x, x},
                             {3, 1, 1, x, x, x, 0, x, x},    {4, 1, 0, x, x, x, 0, 0, x},
                             {5, 1, 0, x, x, x, 0, 1, x},    {6, 4, x, x, x, 1, x, x, x},
                             {7, 2, x, 0, x, x, x, x, x},    {8, 2, x, 1, x, x, x, x, x}};
// Rows for every other board. Rows 8 and 10 differ only in the third USB variant byte.
constexpr OutputRow kOther[] = {{1, 0, x, x, x, x, x, x, x},  {2, 4, x, x, x, 0, x, x, x},
                                {3, 6, x, x, x, x, x, x, x},  {4, 1, 1, x, x, x, 0, x, x},
                                {5, 1, 0, x, x, x, 0, 0, x},  {6, 1, 0, x, x, x, 0, 1, x},
                                {7, 4, x, x, x, 1, x, x, x},  {8, 2, x, 0, x, x, x, x, 0},
                                {9, 2, x, 1, x, x, x, x, 0},  {10, 2, x, 0, x, x, x, x, 1}};

template <size_t N>
std::pair<const OutputRow*, size_t> rows(const OutputRow (&t)[N]) {
  return {t, N};
}

// The HOST_AD_OLD list is checked first, and both checks use the selected configuration rather
// than the connected scanner.
std::pair<const OutputRow*, size_t> output_table() {
  if (SelectedUses("HOST_AD_OLD")) return rows(kOld);
  if (SelectedUses("HOST_AD")) return rows(kAd);
  return rows(kOther);
}

// A row value below zero accepts any stored byte.
bool field_is(int wanted, int stored) { return wanted < 0 || wanted == stored; }

// ---- BTMinRSSI -------------------------------------------------------------------------
constexpr uint8_t kRssiLevels[] = {230, 232, 234, 240};

// ---- eBuzzerVolume (a fixed byte) ------------------------------------------------------
constexpr uint8_t kVolumes[] = {1, 5, 15};

// eFixMntPresetTimeout has an encoder and no decoder. The remaining entries reuse the engine's
// converters where both generations store the value alike.
const Conversion kConversions[] = {
    {"TriggerMode", DecodeTriggerMode, EncodeTriggerMode},
    {"KeyboardStyle", kv::scan::DecodeKeyboardStyle, kv::scan::EncodeKeyboardStyle},
    {"Baudrate", kv::scan::DecodeBaudrate, kv::scan::EncodeBaudrate},
    {"OutputInterface", DecodeOutputInterface, EncodeOutputInterface},
    {"UARTDataFormat", kv::scan::DecodeUARTDataFormat, kv::scan::EncodeUARTDataFormat},
    {"UARTRTSCTSOnOff", kv::scan::DecodeUARTRTSCTSOnOff, kv::scan::EncodeUARTRTSCTSOnOff},
    {"BeeperGRPitch", kv::scan::DecodeBeeperGRPitch, kv::scan::EncodeBeeperGRPitch},
    {"HandFreeTimeout", kv::scan::DecodeHandFreeTimeout, kv::scan::EncodeHandFreeTimeout},
    {"KeyboardLayout", kv::scan::DecodeKeyboardLayout, kv::scan::EncodeKeyboardLayout},
    {"TransmisionTimes", kv::scan::DecodePlusOne, kv::scan::EncodePlusOne},
    {"NoPowerOnBeep", kv::scan::DecodeInverted, kv::scan::EncodeInverted},
    {"TELOLD", kv::scan::DecodeInverted, kv::scan::EncodeInverted},
    {"DollarSignControl", kv::scan::DecodeDollarSignControl, kv::scan::EncodeDollarSignControl},
    {"PRESENTATION", DecodePresentation, EncodePresentation},
    {"BTDisVisionTimeout", kv::scan::DecodeOddSteps, kv::scan::EncodeOddSteps},
    {"eFixMntOKNGDuration", kv::scan::DecodePlusOne, kv::scan::EncodePlusOne},
    {"eFixMntPresetTimeout", nullptr, kv::scan::EncodePlain},
    {"eFixMntNGBeepOn", kv::scan::DecodeFixMntNGBeepOn, kv::scan::EncodeFixMntNGBeepOn},
    {"eAddonVoting", kv::scan::DecodeAddonVoting, kv::scan::EncodeAddonVoting},
    {"SerialTimeout", kv::scan::DecodeSerialTimeout, kv::scan::EncodeSerialTimeout},
    {"BTMinRSSI", DecodeBTMinRSSI, EncodeBTMinRSSI},
    {"eBuzzerVolume", DecodeBuzzerVolume, EncodeBuzzerVolume},
};
// Adding or removing a conversion must also change this count.
static_assert(std::size(kConversions) == 22);

}  // namespace

// The index is the position of the stored byte in kTriggerModes: stored 2 gives 2, stored 0 gives
// 1. A byte not listed also gives 1.
uint8_t DecodeTriggerMode(int offset) {
  for (size_t k = 0; k < std::size(kTriggerModes); ++k)
    if (kTriggerModes[k] == byte_at(offset)) return static_cast<uint8_t>(k);
  return 1;
}

// An index of 9 or more returns kPlainRange and writes nothing. Any accepted index also sets
// RereadDelay to 2 where that name has an offset.
int32_t EncodeTriggerMode(uint8_t index, int offset) {
  if (index >= std::size(kTriggerModes)) return kv::scan::kPlainRange;
  byte_at(offset) = kTriggerModes[index];
  write_named("RereadDelay", 2);
  return 0;
}

// Stored 7 maps straight to index 0. Otherwise the first readable row of the selected board's
// table wins if its OI matches and every byte the row names matches. KL is never compared. For
// example, on a HOST_AD board with OI 1, NB 0 and KS 1, row 4 fails on KS and row 5 is returned.
// No match gives 0.
uint8_t DecodeOutputInterface(int offset) {
  const int oi = byte_at(offset);
  if (oi == 7) return 0;
  const int nb = named_byte("NotebookKB"), um = named_byte("UsbMergeData"), ibm = named_byte("IBMKeyBoardModel"),
            le = named_byte("LaserEmulation"), ks = named_byte("KBSlowOutput");
  // The third USB variant is read from a fixed byte, not by name.
  const int u3 = byte_at(kThirdUsbVariantByte);
  const auto [table, count] = output_table();
  for (size_t k = 0; k < count; ++k) {
    const OutputRow& r = table[k];
    if (r.read && r.oi == oi && field_is(r.nb, nb) && field_is(r.um, um) && field_is(r.ibm, ibm) &&
        field_is(r.le, le) && field_is(r.ks, ks) && field_is(r.u3, u3))
      return static_cast<uint8_t>(r.index);
  }
  return 0;
}

// Index 0 writes OI 7 and nothing else. Any other index takes the first row with that index,
// writes its OI and each byte the row names, KL included. An index absent from the table writes
// nothing and still returns 0; kOld row 18 writes KL 16 yet decodes as row 3.
int32_t EncodeOutputInterface(uint8_t index, int offset) {
  if (index == 0) {
    byte_at(offset) = 7;
    return 0;
  }
  const auto [table, count] = output_table();
  for (size_t k = 0; k < count; ++k) {
    const OutputRow& r = table[k];
    if (r.index != index) continue;
    byte_at(offset) = static_cast<uint8_t>(r.oi);
    write_named("NotebookKB", r.nb);
    write_named("UsbMergeData", r.um);
    write_named("IBMKeyBoardModel", r.ibm);
    write_named("LaserEmulation", r.le);
    write_named("KeyboardLayout", r.kl);
    write_named("KBSlowOutput", r.ks);
    if (r.u3 >= 0) byte_at(kThirdUsbVariantByte) = static_cast<uint8_t>(r.u3);
    break;
  }
  return 0;
}

// Stored 1 reads as 2 and stored 8 reads as 1. Every other byte reads as 0.
uint8_t DecodePresentation(int offset) {
  switch (byte_at(offset)) {
    case 1: return 2;
    case 8: return 1;
    default: return 0;
  }
}

// Any index but 1 or 2 stores 2, which reads back as 0.
int32_t EncodePresentation(uint8_t index, int offset) {
  byte_at(offset) = index == 1 ? 8 : index == 2 ? 1 : 2;
  return 0;
}

// A stored enable of 0 reads as 0 whatever the level byte holds. An enable name with no offset
// gives -1, so the level is still decoded. The level's position plus one is returned, so 234 gives
// 3, and an unlisted level gives 0.
uint8_t DecodeBTMinRSSI(int offset) {
  if (named_byte("BTHidpQCEnable") == 0) return 0;
  for (size_t k = 0; k < std::size(kRssiLevels); ++k)
    if (kRssiLevels[k] == byte_at(offset)) return static_cast<uint8_t>(k + 1);
  return 0;
}

// Index 0 clears only the enable byte and keeps the level. Indexes 1 to 4 store levels 230 to 240.
// A larger index stores no level but still sets the enable.
int32_t EncodeBTMinRSSI(uint8_t index, int offset) {
  if (index == 0) {
    write_named("BTHidpQCEnable", 0);
    return 0;
  }
  if (index <= std::size(kRssiLevels)) byte_at(offset) = kRssiLevels[index - 1];
  write_named("BTHidpQCEnable", 1);
  return 0;
}

// The offset is ignored and a fixed byte is read: 5 gives 1, and an unlisted byte gives 0.
uint8_t DecodeBuzzerVolume(int /*offset*/) {
  for (size_t k = 0; k < std::size(kVolumes); ++k)
    if (kVolumes[k] == byte_at(kBuzzerVolumeByte)) return static_cast<uint8_t>(k);
  return 0;
}

int32_t EncodeBuzzerVolume(uint8_t index, int /*offset*/) {
  // An index beyond the table stores 0, which reads back as index 0.
  byte_at(kBuzzerVolumeByte) = index < std::size(kVolumes) ? kVolumes[index] : 0;
  return 0;
}

const Conversion* FindConversion(int index) {
  return kv::scan::find_conversion_in(kConversions, std::size(kConversions), index);
}

// A missing OutputInterface offset reads as index 0.
uint8_t CurrentOutputInterface() {
  const int off = kv::scan::param_offset_named("OutputInterface");
  return off < 0 ? 0 : DecodeOutputInterface(off);
}

// With no OutputInterface offset nothing is written.
void StoreOutputInterface(uint8_t index) {
  const int off = kv::scan::param_offset_named("OutputInterface");
  if (off >= 0) EncodeOutputInterface(index, off);
}

}  // namespace kv::scanvira

// Both exports hand the index to the engine together with this file's FindConversion, so the 22
// first-generation conversions take part.
KV_EXPORT int32_t get_ConfigParam(int32_t index) {
  return kv::guarded(0, [&] { return kv::scan::GetConfigParamThrough(index, kv::scanvira::FindConversion); });
}

KV_EXPORT int32_t put_ConfigParam(int32_t index, int32_t value) {
  return kv::guarded(kv::scan::kPlainRange, [&] {
    return kv::scan::PutConfigParamThrough(index, value, kv::scanvira::FindConversion);
  });
}
