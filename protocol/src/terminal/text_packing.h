// Remote-terminal option bytes and the length-prefixed UTF-16 text record.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::proto {

constexpr uint8_t kPackRefused = 0xFF;
constexpr uint16_t kTextRefused = 0xFFFF;
constexpr uint16_t kCodePageUtf16 = 1200;
constexpr uint16_t kCodePageSystem = 0xFFFF;
constexpr uint16_t kMaxTextBytes = 504;    // UTF-16 bytes of one text
constexpr size_t kMaxTextRecord = 507;     // prefix of 3 plus 504
constexpr size_t kConvertUnits = 1024;     // work area of a conversion

// The code page itself, or the system ANSI code page for 0xFFFF.
uint16_t ResolveCodePage(uint16_t code_page);
// The system's ANSI code page number (0 when it has no number).
uint16_t GetDefaultAnsiCp();

// (flag << 4) | code for flag 0..1 and code 0, 1, 2, 3, 5, 8, 10; else 0xFF.
uint8_t PackIndicationA(uint8_t flag, uint8_t code);
// (level << 4) | value for level 1..5 and value 0..5; else 0xFF.
uint8_t PackIndicationB(uint8_t level, uint8_t value);
// (flag << 7) | code for flag 0..1 and code 0, 3, 5, 8, 10, not both 0; else 0xFF.
uint8_t PackMessageOption(uint8_t flag, uint8_t code);

// Converts the zero-ended `text` of `code_page` to UTF-16 into `out`
// (capacity `units`). Returns the units written including the ending zero,
// or 0 when they do not fit or the text does not convert.
size_t ConvertToUtf16(uint16_t code_page, const char* text, char16_t* out, size_t units);

// Writes the text record (length prefix, UTF-16LE bytes) of `text` into
// `out` (room for kMaxTextRecord bytes) and returns its byte count, or 0xFFFF
// when the text is refused: over 504 bytes, not convertible, or null with
// a length. Code page 1200 copies `length` bytes; others are converted.
uint16_t PackText(uint16_t code_page, const void* text, uint16_t length, uint8_t* out);

}  // namespace kv::proto
