// Text conversions. UTF-16 is char16_t; paths are UTF-8; "ANSI" narrow text is
// the system code page: Windows-1252 unless KESTRAVON_CODEPAGE names another
// (a number such as 936 or an iconv name such as "CP936").
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::text {

// The iconv name of the system "ANSI" code page, e.g. "WINDOWS-1252".
const std::string& ansi_codepage();
// The Windows code-page number of it (1252 by default, 0 when unknown).
int ansi_codepage_number();
// iconv name of a Windows code-page number (936 -> "CP936", 65001 -> "UTF-8").
std::string codepage_name(int codepage);

// UTF-16 <-> ANSI. Characters that do not convert become '?'.
std::string to_ansi(std::u16string_view s);
std::u16string from_ansi(std::string_view s);

// UTF-16 <-> UTF-8 (paths).
std::string to_utf8(std::u16string_view s);
std::u16string from_utf8(std::string_view s);

// Converts between two code pages named as iconv names. nullopt when the
// input does not convert completely or a code page is unknown.
std::optional<std::string> convert(std::string_view in, const char* from, const char* to);

// Length of a NUL-terminated UTF-16 string.
size_t u16len(const char16_t* s);

// The system's own words for an errno value ("No space left on device"), in
// the locale's language, as messages give them on a line under what failed.
std::string system_reason(int error);

}  // namespace kv::text
