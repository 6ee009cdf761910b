// Dash-separated code strings: "name-h1-h2-h3-h4-h5-h6CC", where h1..h6 are
// runs of hex digit pairs and CC is a check over everything before it.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "scan/config_map.h"
#include "scan/text_helpers.h"

namespace kv::scan {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr size_t kRecordNameMax = 31;
constexpr size_t kRunOffsets[6] = {32, 80, 112, 128, 144, 160};
constexpr size_t kFillFrom = 32;
constexpr size_t kFillTo = 160;  // exclusive

}  // namespace

// Reads hex digits up to a NUL or a space and keeps only the low 8 bits, so "1A3" gives 0xA3. Any
// other character gives 0xFF.
uint8_t HexToByte(const char* text) {
  if (text == nullptr) return 0;
  uint8_t v = 0;
  for (const char* p = text; *p != 0 && *p != ' '; ++p) {
    int d = hex_digit(*p);
    if (d < 0) return 0xFF;
    v = static_cast<uint8_t>((v << 4) | d);
  }
  return v;
}

// Adds twice each byte, modulo 256. For example, "AB" (65, 66) gives 262 mod 256 = 6.
uint8_t CodeStringChecksum(const char* text) {
  if (text == nullptr) return 0;
  uint8_t sum = 0;
  for (const char* p = text; *p != 0; ++p) sum = static_cast<uint8_t>(sum + 2 * static_cast<uint8_t>(*p));
  return sum;
}

// Returns -1 on a non-hex character. Only the last eight digits survive the shifts.
int32_t HexToInt(const char* text) {
  if (text == nullptr) return 0;
  uint32_t v = 0;
  for (const char* p = text; *p != 0 && *p != ' '; ++p) {
    int d = hex_digit(*p);
    if (d < 0) return -1;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(v);
}

// Converts two characters per byte, stopping when out_size is reached. An odd last digit is read
// alone, so "ABC" gives 0xAB 0x0C. A bad pair becomes 0xFF, the -1 from HexToInt cut to a byte.
size_t HexStringToBytes(const char* text, uint8_t* out, size_t out_size) {
  if (text == nullptr || out == nullptr) return 0;
  size_t len = std::strlen(text);
  size_t n = 0;
  for (size_t i = 0; i < len && n < out_size; i += 2) {
    char pair[3] = {text[i], i + 1 < len ? text[i + 1] : '\0', '\0'};
    out[n++] = static_cast<uint8_t>(HexToInt(pair));
  }
  return n;
}

// The last two characters are the hex check and must equal CodeStringChecksum of everything before
// them. For "AB06", "AB" sums to 6, so the string passes. name_out must hold at least 32 bytes.
int32_t ParseCodeString(const char* code, char* name_out, uint8_t* record_out, size_t record_size) {
  if (code == nullptr || name_out == nullptr || record_out == nullptr) return -1;
  std::string text(code);
  if (text.size() < 2) return -1;
  std::string check = text.substr(text.size() - 2);
  text.resize(text.size() - 2);
  if (CodeStringChecksum(text.c_str()) != static_cast<uint8_t>(HexToInt(check.c_str()) & 0xFF)) return -1;

  const std::vector<std::string> parts = split_at(text, '-');
  std::string name = parts[0].substr(0, kRecordNameMax);
  std::memcpy(name_out, name.c_str(), name.size() + 1);
  std::memset(record_out, 0, record_size);
  std::memcpy(record_out, name.c_str(), std::min(name.size(), record_size));
  // Bytes 32..159 are filled with 0xFF before the runs are written. Each run starts at its
  // kRunOffsets entry and may run on to the end of the record, over the next run's start. Runs not
  // present in the text leave their bytes at 0xFF.
  if (record_size > kFillFrom) std::memset(record_out + kFillFrom, 0xFF, std::min(record_size, kFillTo) - kFillFrom);
  for (size_t i = 0; i < 6 && i + 1 < parts.size(); ++i) {
    if (kRunOffsets[i] >= record_size) break;
    HexStringToBytes(parts[i + 1].c_str(), record_out + kRunOffsets[i], record_size - kRunOffsets[i]);
  }
  return 0;
}

}  // namespace kv::scan
