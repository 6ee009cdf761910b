// Text, path and file helpers of the plain layer.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kv::scan {

// UTF-16 <-> system "ANSI" code page (kv::text); a null text gives "".
std::u16string NarrowToWide(const char* text);
std::string WideToNarrow(const char16_t* text);

// Copies `text` into `out` of `cap` units, always terminated; returns the
// units written (without the end zero). Nothing happens for a null `out`.
size_t copy_text(char* out, size_t cap, std::string_view text);
size_t copy_text(char16_t* out, size_t cap, std::u16string_view text);

// Folder of the running program with its trailing '/'.
std::string GetExeDirectory();
// 1 when the file can be opened for reading, else 0.
int FileExists(const char16_t* path);
// $APPDATA cut after its last separator, then "Local/"; a value without a
// separator is returned unchanged.
std::string GetLocalAppDataDir();
// GetLocalAppDataDir() + "VirtualStore/".
std::string GetVirtualStoreRoot();
// Where a redirected copy of `path` would be kept: the store root followed by
// the path without its first three characters (drive, colon, separator).
std::string VirtualStorePathOf(std::string_view path);
// True when `text` ends in `suffix` (lower-case), ASCII letters of `text` in any case.
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
// The parts of `text` between `separator`s, empty ones included; a text
// without a separator (or an empty one) is one part.
std::vector<std::string> split_at(std::string_view text, char separator);
// Removes trailing, then leading blanks, tabs, CR and LF in place.
void TrimLine(char* text);
void TrimLine(std::string& text);

}  // namespace kv::scan
