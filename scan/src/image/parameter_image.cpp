// The engine's 4096-byte images, the way from a parameter index to its bytes,
// the generic accessors, the default comparisons and the generated Bluetooth
// name that the text parameters compare with.
#include "scan/parameter_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <platform/named_file.h>
#include <platform/text.h>

#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/converters.h"
#include "scan/library_state.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/text_helpers.h"

namespace kv::scan {
namespace {

constexpr size_t kNameBytesMax = 63;

// The low 16 bits of an index argument, as the plain exports take them.
int low16(int32_t index) { return static_cast<uint16_t>(index); }

bool below_param_count(int index) { return index < ParamCount(); }

}  // namespace

uint8_t* parameter_image() { return library_state().images.parameter; }
uint8_t* formatting_image() { return library_state().images.formatting; }
uint8_t* default_image() { return library_state().images.defaults; }
uint8_t* scanner_default_copy() { return library_state().images.scanner_defaults; }
uint8_t* scanner_param_copy() { return library_state().images.scanner_params; }

// Looks the index up in the offset list of the selected configuration. It returns -1 when nothing
// is selected, when the index is outside the list, or when the stored offset falls outside the
// image. Callers test for a negative result instead of checking these cases themselves.
int param_offset(int index) {
  const int32_t* list = current_offset_list();
  if (!list || index < 0 || index >= kOffsetListEntries) return -1;
  int32_t off = list[index];
  if (off < 0 || off >= static_cast<int32_t>(kImageSize)) return -1;
  return off;
}

// Membership is tested before LookupNameIndex is called, so an unknown name gives -1 here. Names
// longer than kNameBytesMax bytes are looked up by their first kNameBytesMax bytes.
int param_index_named(std::string_view name) {
  if (name.size() > kNameBytesMax) name = name.substr(0, kNameBytesMax);
  if (!NameIndexContains(name)) return -1;
  return LookupNameIndex(name);
}

// An unknown name and an index that has no offset both give -1.
int param_offset_named(std::string_view name) {
  int index = param_index_named(name);
  return index < 0 ? -1 : param_offset(index);
}

// Returns null unless every one of the width bytes lies inside the image, so a -1 offset from the
// lookups above becomes null. For example, offset kImageSize - 1 with width 2 ends one byte past
// the image and also gives null.
uint8_t* image_bytes(int offset, size_t width) {
  if (offset < 0 || static_cast<size_t>(offset) + width > kImageSize) return nullptr;
  return parameter_image() + offset;
}

// Unlike param_index_named, this skips the membership test and goes straight to LookupNameIndex. A
// null name gives index 0.
int32_t ParamIndexByName(const char16_t* name) {
  if (!name) return 0;
  std::string narrow = WideToNarrow(name);
  if (narrow.size() > kNameBytesMax) narrow.resize(kNameBytesMax);
  return LookupNameIndex(narrow);
}

// Both checksum bytes are set to 0xFF before summing, so if n reaches them they count as 0xFF
// each. The total is a 16-bit wraparound sum of the first n bytes, stored low byte first. For
// example, bytes 0x01 0x02 followed by the two 0xFF checksum bytes sum to 0x0201 and are stored as
// 0x01 0x02.
void SetImageChecksum(uint8_t* image, size_t n) {
  if (!image) return;
  n = std::min(n, kImageSize);
  image[kChecksumOffset] = 0xFF;
  image[kChecksumOffset + 1] = 0xFF;
  uint16_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint16_t>(sum + image[i]);
  image[kChecksumOffset] = static_cast<uint8_t>(sum & 0xFF);
  image[kChecksumOffset + 1] = static_cast<uint8_t>(sum >> 8);
}

// The Baudrate byte is an index into kRates; byte 5 gives 9600. A byte past the table leaves the
// current rate unchanged.
void ApplyCommSettingsFromImage() {
  static constexpr int32_t kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  const uint8_t* image = parameter_image();
  int baud = param_offset_named("Baudrate");
  if (baud >= 0 && image[baud] < std::size(kRates)) g_plain.comm.rate = kRates[image[baud]];
  int format = param_offset_named("UARTDataFormat");
  if (format < 0) return;
  // The decoded format f sets three things. Data bits are 8 for f 0..5 and 7 otherwise. The stop
  // code is 0 for f 0..4 and 6..9 and 1 otherwise. Parity comes from kParity[f % 5]. For example,
  // f = 7 gives 7 data bits, stop code 0 and parity kParity[2] = 2.
  int f = DecodeUARTDataFormat(format);
  g_plain.comm.data_bits = f <= 5 ? 8 : 7;
  g_plain.comm.stop_code = (f <= 4 || (f >= 6 && f <= 9)) ? 0 : 1;
  static constexpr int32_t kParity[] = {0, 1, 2, 4, 3};
  g_plain.comm.parity = kParity[f % 5];
}

// Builds "<last word of module>-HHLL", where HH is the second BTLocalAddr byte and LL the first.
// Module "AB CD" with bytes 0x34 0x12 gives "CD-1234". If the parameter is missing, both bytes
// read as 0. The text lives in a static buffer, so each call overwrites the one before.
const char* MakeDefaultBtName() {
  static char name[64];
  std::string module = selected_configuration().module;
  size_t blank = module.rfind(' ');
  if (blank != std::string::npos) module.erase(0, blank + 1);
  const uint8_t* addr = image_bytes(param_offset_named("BTLocalAddr"), 2);
  unsigned lo = addr ? addr[0] : 0, hi = addr ? addr[1] : 0;
  std::snprintf(name, sizeof name, "%s-%02X%02X", module.c_str(), hi, lo);
  return name;
}

}  // namespace kv::scan

using namespace kv::scan;

// ---- generic access ----------------------------------------------------------------
namespace kv::scan {

// The index is cut to its low 16 bits, so 0x10005 reads index 5. A Conversion with a decoder reads
// from the offset; otherwise the raw byte is used. An unmapped index and a value outside the
// parameter's range both come back as 0.
int32_t GetConfigParamThrough(int32_t index, ConversionFinder find) {
  int i = low16(index);
  if (!below_param_count(i)) return 0;
  int off = param_offset(i);
  if (off < 0) return 0;
  const Conversion* c = find(i);
  int v = (c && c->decode) ? c->decode(off) : parameter_image()[off];
  return InParamRange(i, v) ? v : 0;
}

// The value is cut to one byte before the range check, so 257 is checked and stored as 1. Return
// values are: kPlainRange for a value out of range, kPlainMismatch for an index without an offset,
// whatever encode returns when a Conversion exists, and 0 otherwise, including for an index past
// the count.
int32_t PutConfigParamThrough(int32_t index, int32_t value, ConversionFinder find) {
  int i = low16(index);
  if (!below_param_count(i)) return 0;
  uint8_t v = static_cast<uint8_t>(value);
  if (!InParamRange(i, v)) return kPlainRange;
  int off = param_offset(i);
  if (off < 0) return kPlainMismatch;
  const Conversion* c = find(i);
  if (c) return c->encode(v, off);
  parameter_image()[off] = v;
  return 0;
}

}  // namespace kv::scan

// Reads a signed 16-bit value stored high byte first; bytes 0xFF 0xFE give -2. An unmapped index
// or an out-of-range value gives 0.
KV_EXPORT int32_t Get2ByteParam(int32_t index) {
  return kv::guarded(0, [&]() -> int32_t {
    int i = low16(index);
    const uint8_t* p = image_bytes(param_offset(i), 2);
    if (!p) return 0;
    int16_t v = static_cast<int16_t>((p[0] << 8) | p[1]);
    return InParamRange(i, v) ? v : 0;
  });
}

// Stores the low 16 bits high byte first, with no range check. An index without room for two bytes
// is ignored and still returns 0.
KV_EXPORT int32_t Put2ByteParam(int32_t index, int32_t value) {
  return kv::guarded(0, [&]() -> int32_t {
    uint8_t* p = image_bytes(param_offset(low16(index)), 2);
    if (!p) return 0;
    p[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    p[1] = static_cast<uint8_t>(value & 0xFF);
    return 0;
  });
}

// User-defined values are stored offset by 128: a byte of 133 reads as 5, and a byte of 128 or
// less reads as 0. This index is not cut to 16 bits.
KV_EXPORT int32_t get_UsrDefValue(int32_t index) {
  return kv::guarded(0, [&]() -> int32_t {
    const uint8_t* p = image_bytes(param_offset(index));
    if (!p) return 0;
    return *p > 128 ? *p - 128 : 0;
  });
}

// The value is cut to a signed byte before the 0..99 check. So 300 (low byte 44) is stored as 172,
// while 356 (low byte 100) is refused.
KV_EXPORT int32_t put_UsrDefValue(int32_t value, int32_t index) {
  return kv::guarded(kv::scan::kPlainRange, [&]() -> int32_t {
    int8_t v = static_cast<int8_t>(value);
    if (v < 0 || v > 99) return kPlainRange;
    uint8_t* p = image_bytes(param_offset(index));
    if (!p) return kPlainMismatch;
    *p = static_cast<uint8_t>(v + 128);
    return 0;
  });
}

// ---- defaults ----------------------------------------------------------------------
namespace kv::scan {

// Returns 1 (same) when there is nothing to compare. The width is clipped at the end of the image,
// and the compared bytes are the current image against the default image at the same offset.
int32_t SameAsDefault(int off, int32_t width) {
  if (off < 0 || width <= 0) return 1;
  size_t n = std::min<size_t>(static_cast<size_t>(width), kImageSize - static_cast<size_t>(off));
  return std::memcmp(parameter_image() + off, default_image() + off, n) == 0 ? 1 : 0;
}

}  // namespace kv::scan

KV_EXPORT uint8_t* GetDefaultValue(int32_t index) {
  return kv::guarded(nullptr, [&]() -> uint8_t* {
    int i = low16(index);
    if (!below_param_count(i)) return reinterpret_cast<uint8_t*>(intptr_t{-1});
    int off = param_offset(i);
    return off < 0 ? nullptr : default_image() + off;
  });
}

KV_EXPORT uint8_t* GetDefaultBuffer() {
  return kv::guarded(nullptr, [&] { return default_image(); });
}

// The scanner default copy counts as present only if at least one of its first 256 bytes is
// non-zero; otherwise the result is null.
KV_EXPORT uint8_t* GetDefaultParam() {
  return kv::guarded(nullptr, [&]() -> uint8_t* {
    const uint8_t* copy = scanner_default_copy();
    bool any = std::any_of(copy, copy + 256, [](uint8_t b) { return b != 0; });
    return any ? scanner_default_copy() : nullptr;
  });
}

KV_EXPORT uint8_t* GetCurrentParamBuffer() {
  return kv::guarded(nullptr, [&] { return parameter_image(); });
}

KV_EXPORT uint8_t* GetProfileBuffer() { return nullptr; }
// ---- keyboard layout -----------------------------------------------------------------
namespace kv::scan {

// The image at kLayoutOffset is written only after a full kLayoutSize bytes have been read. A
// shorter file gives kPlainBadFile and leaves the image untouched.
int32_t LoadLayoutFile(const char16_t* path) {
  if (!path) return kPlainNoFile;
  // Only the first 128 bytes count, whatever the file holds after them.
  std::FILE* f = kv::named_file::fopen_read(kv::text::to_utf8(path).c_str(), kv::named_file::kAnySize);
  if (!f) return kPlainNoFile;
  uint8_t table[kLayoutSize];
  size_t n = std::fread(table, 1, sizeof table, f);
  std::fclose(f);
  if (n < sizeof table) return kPlainBadFile;
  std::memcpy(parameter_image() + kLayoutOffset, table, sizeof table);
  return 0;
}

}  // namespace kv::scan
