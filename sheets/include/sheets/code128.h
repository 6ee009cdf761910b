// Code 128 (ISO/IEC 15417) from an escaped text, written as a 1-bit BMP
// file. Nothing in the suite calls it.
//
// Escapes: "\\" a backslash; "\CA" "\CB" "\CC" Code A/B/C; "\F1".."\F4"
// FNC1-4; "\HA" "\HB" "\HC" set the code set silently; "\SH" Shift;
// "\SA" "\SB" "\SC" Start A/B/C; "\dd" a character by decimal code; "\xhh"
// by hexadecimal code.
#pragma once
#include <cstdint>
#include <memory>

namespace kv::sheet {

inline constexpr uint16_t kCode128Refused = 0xFFFF;
inline constexpr int kCode128BarHeight = 100;
inline constexpr int kCode128ImageBytes = 1024000;
inline constexpr int kCode128MaxValues = 1024;

// One encoding and its BMP file image, kept by the caller from the encoding
// to the bitmap.
struct Code128State {
  uint8_t values[kCode128MaxValues]{};
  int count = 0;
  unsigned start_value = 0;
  uint16_t start_pattern = 0, stop_pattern = 0;
  int start_widths = 6, stop_widths = 7;
  uint8_t symbol[(6 * kCode128MaxValues + 14 + 3) / 4]{};  // widths, 2 bits each
  int elements = 0;
  int module_width = 1;
  int bar_height = 100;
  std::unique_ptr<uint8_t[]> image;  // kCode128ImageBytes, made on first use
  int image_size = 0;
};

// Encodes the text with the start character (value as hexadecimal text,
// pattern text) and the stop pattern, and builds the bitmap: 1, or 0 when an
// argument is missing, a pattern is refused, the text cannot be encoded or
// the image is too large. The text is overwritten with the encoded values.
int code128_encode_bmp(Code128State& state, char* text, const char* stop_pattern, const char* start_value,
                       const char* start_pattern);
// Encodes `length` bytes of text: the number of elements (bars and spaces),
// or -1. `symbol`, when given, receives the widths packed 2 bits each.
int code128_encode(Code128State& state, const char* text, int length, uint8_t* symbol);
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
int code128_build_bmp(Code128State& state);
const uint8_t* code128_bmp_bytes(const Code128State& state);
// Builds and writes the bitmap to `path` (mode "wb+"): fclose's result, or -1.
int code128_write_bmp_file(Code128State& state, const char* path);

// The values of the last encoding, check value last.
int code128_value_count(const Code128State& state);
const uint8_t* code128_values(const Code128State& state);

}  // namespace kv::sheet
