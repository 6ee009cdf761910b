// Code 128 (ISO/IEC 15417) from an escaped text, written as a 1-bit BMP
// file. Nothing in the suite calls it.
//
// Escapes: "\\" a backslash; "\CA" "\CB" "\CC" Code A/B/C; "\F1".."\F4"
// FNC1-4; "\HA" "\HB" "\HC" set the code set silently; "\SH" Shift;
// "\SA" "\SB" "\SC" Start A/B/C; "\dd" a character by decimal code; "\xhh"
// by hexadecimal code.
#pragma once
#include <cstdint>

namespace kv::sheet {

inline constexpr uint16_t kCode128Refused = 0xFFFF;
inline constexpr int kCode128BarHeight = 100;
inline constexpr int kCode128ImageBytes = 1024000;

// Encodes the text with the start character (value as hexadecimal text,
// pattern text) and the stop pattern, and builds the bitmap: 1, or 0 when an
// argument is missing, a pattern is refused, the text cannot be encoded or
// the image is too large. The text is overwritten with the encoded values.
int code128_encode_bmp(char* text, const char* stop_pattern, const char* start_value,
                       const char* start_pattern);
// Encodes `length` bytes of text: the number of elements (bars and spaces),
// or -1. `symbol`, when given, receives the widths packed 2 bits each.
int code128_encode(const char* text, int length, uint8_t* symbol);
// The hexadecimal value of a text; other characters are skipped.
unsigned code128_text_value(const char* text);
// A pattern of 6 or 7 widths '1' to '4' as a 16-bit code, or kCode128Refused.
uint16_t code128_width_code(const char* pattern);
// A character's value in code set 'A', 'B' or 'C'.
int code128_char_value(char set, uint8_t byte);
// The 6 widths of value 0 to 105, as a text.
const char* code128_pattern(int value);

// The BMP file image: its size, or -1 without an encoded symbol or when it
// would not fit the 16-bit size fields or the image buffer.
int code128_build_bmp();
const uint8_t* code128_bmp_bytes();
// Builds and writes the bitmap to `path` (mode "wb+"): fclose's result, or -1.
int code128_write_bmp_file(const char* path);

// The values of the last encoding, check value last.
int code128_value_count();
const uint8_t* code128_values();

}  // namespace kv::sheet
