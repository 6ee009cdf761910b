// Byte strings shown as display text: a byte that cannot stand for itself is
// written as a bracketed token, a name such as [CR] or a decimal value such as
// [128]. The rule editors, the setting pages and the ASCII input control read
// and write short byte fields (prefixes, suffixes, data-formatting fields)
// through these conversions.
#pragma once
#include <cstdint>

namespace kv::ui {

constexpr int kAsciiNameCount = 36;
// Index 0 to 32 stands for the byte of that value, 33 for 0x7F, 34 for '['
// and 35 for ']'.
extern const char16_t* const kSerialNames[kAsciiNameCount];    // control-character names
extern const char16_t* const kKeyboardNames[kAsciiNameCount];  // keyboard-key names

// lookup_ascii_name's answer for a token that stands for no byte.
constexpr int kNoAsciiByte = 36;

// Writes the display text of `count` bytes into `out` (`out_capacity`
// characters, cleared first) and answers the characters written. `table` 1
// names control bytes from kSerialNames, any other value from
// kKeyboardNames. Bytes 0x80 and above, and a name that would read back as
// another byte, are written "[%d]". A token that does not fit ends the
// conversion; the text is terminated when fewer than `out_capacity`
// characters were written. A capacity of 0 or less writes nothing.
int ascii_to_display_text(const uint8_t* bytes, int count, char16_t* out, int out_capacity, int table);

// Converts `length` characters of display text into at most `out_capacity`
// bytes at `out`; answers the bytes written. Tokens become single bytes;
// unknown tokens, tokens of 10 or more characters and an unclosed '[' with
// the text after it give nothing; a ']' outside a token is dropped.
int display_text_to_ascii(const char16_t* text, int length, uint8_t* out, int out_capacity);

// The byte of a token of `n` characters (the text between the brackets), in
// the low 8 bits: a name (kSerialNames first, then kKeyboardNames, exact and
// case-sensitive) or a decimal number read as C atoi reads it; kNoAsciiByte
// when it stands for no byte (a number whose low 8 bits are 0).
int lookup_ascii_name(const char16_t* chars, int n);

}  // namespace kv::ui
