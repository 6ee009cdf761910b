// Remote-terminal option bytes and the length-prefixed UTF-16 text record.
// Code pages go through the platform's iconv layer.
#include "text_packing.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kv::proto {

namespace {

// A narrow text of more bytes than this cannot come to 251 UTF-16 units in
// any code page (four bytes make at least one unit), so the scan for its
// ending zero stops here rather than read an unended text without limit.
constexpr size_t kMaxNarrowScan = 4096;

std::string iconv_name(uint16_t code_page) {
  if (code_page == 0 || code_page == kCodePageSystem ||
      code_page == static_cast<uint16_t>(kv::text::ansi_codepage_number()))
    return kv::text::ansi_codepage();
  return kv::text::codepage_name(code_page);
}

size_t put_prefix(uint16_t count, uint8_t* out) {
  if (count < 255) {
    out[0] = static_cast<uint8_t>(count);
    return 1;
  }
  out[0] = 0xFF;
  out[1] = static_cast<uint8_t>(count >> 8);
  out[2] = static_cast<uint8_t>(count);
  return 3;
}

}  // namespace

uint16_t GetDefaultAnsiCp() { return static_cast<uint16_t>(kv::text::ansi_codepage_number()); }

uint16_t ResolveCodePage(uint16_t code_page) {
  return code_page == kCodePageSystem ? GetDefaultAnsiCp() : code_page;
}

uint8_t PackIndicationA(uint8_t flag, uint8_t code) {
  if (flag > 1) return kPackRefused;
  switch (code) {
    case 0: case 1: case 2: case 3: case 5: case 8: case 10:
      return static_cast<uint8_t>(flag << 4 | code);
    default:
      return kPackRefused;
  }
}

uint8_t PackIndicationB(uint8_t level, uint8_t value) {
  if (level < 1 || level > 5 || value > 5) return kPackRefused;
  return static_cast<uint8_t>(level << 4 | value);
}

uint8_t PackMessageOption(uint8_t flag, uint8_t code) {
  if (flag > 1 || (flag == 0 && code == 0)) return kPackRefused;
  switch (code) {
    case 0: case 3: case 5: case 8: case 10:
      return static_cast<uint8_t>(flag << 7 | code);
    default:
      return kPackRefused;
  }
}

size_t ConvertToUtf16(uint16_t code_page, const char* text, char16_t* out, size_t units) {
  if (!text || !out || units == 0) return 0;
  const void* end = std::memchr(text, 0, kMaxNarrowScan);
  if (!end) return 0;
  const std::string_view in(text, static_cast<size_t>(static_cast<const char*>(end) - text));
  auto wide = kv::text::convert(in, iconv_name(code_page).c_str(), "UTF-16LE");
  if (!wide) return 0;
  const size_t n = wide->size() / 2;
  if (n + 1 > units) return 0;
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<char16_t>(static_cast<uint8_t>((*wide)[2 * i]) |
                                   static_cast<uint8_t>((*wide)[2 * i + 1]) << 8);
  out[n] = 0;
  return n + 1;
}

uint16_t PackText(uint16_t code_page, const void* text, uint16_t length, uint8_t* out) {
  if (length > kMaxTextBytes) return kTextRefused;
  if (code_page == kCodePageUtf16) {
    if (!text && length > 0) return kTextRefused;
    const size_t p = put_prefix(length, out);
    if (length) std::memcpy(out + p, text, length);
    return static_cast<uint16_t>(p + length);
  }
  size_t n = 0;
  char16_t wide[kConvertUnits] = {};
  if (text) {
    n = ConvertToUtf16(code_page, static_cast<const char*>(text), wide, kConvertUnits);
    // A text that does not convert is refused rather than sent empty.
    if (n == 0) return kTextRefused;
  } else {
    if (length > 0) return kTextRefused;
    n = 1;  // no text: the empty text
  }
  if (n <= 252) --n;  // the ending zero is not sent
  const size_t bytes = 2 * n;
  if (bytes > kMaxTextBytes) return kTextRefused;
  const size_t p = put_prefix(static_cast<uint16_t>(bytes), out);
  for (size_t i = 0; i < n; ++i) {
    out[p + 2 * i] = static_cast<uint8_t>(wide[i]);
    out[p + 2 * i + 1] = static_cast<uint8_t>(wide[i] >> 8);
  }
  return static_cast<uint16_t>(p + bytes);
}

}  // namespace kv::proto
