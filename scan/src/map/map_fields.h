// Small helpers shared by the configuration-map parsers: the map file's
// bytes, comma fields, decimal numbers as the map writes them, and texts into
// fixed UTF-16 fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::scan {

// The longest map read. A map that fills every table, one row or offset to a
// line of the longest length, is under 13 MiB (the shipped one is 25 KB);
// 64 MiB leaves its comments room, and a longer file is no map.
inline constexpr uint64_t kMapFileMax = 64u << 20;

// Appends the whole file to `data`. False when it cannot be opened, a read
// fails or it is longer than kMapFileMax.
bool read_map_file(const std::string& path, std::string* data);
// Comma-separated fields, empty ones included; a trailing comma opens no
// further field.
std::vector<std::string_view> split_fields(std::string_view line);
// Leading blanks, a sign and decimal digits; anything else stops. A missing
// number is 0; values beyond int32 saturate.
int32_t parse_decimal(std::string_view text);
// Converts narrow (system code page) text and stores it NUL-terminated in a
// field of `cap` units. False, and nothing written, when it does not fit.
bool put_text(char16_t* field, size_t cap, std::string_view narrow);
bool text_fits(size_t cap, std::string_view narrow);
// Narrow copy of a NUL-terminated UTF-16 field of at most `cap` units.
std::string narrow_field(const char16_t* field, size_t cap);
// UTF-16 text (NUL-terminated) to narrow, cut to `max_bytes`.
std::string narrow_name(const char16_t* text, size_t max_bytes);

}  // namespace kv::scan
