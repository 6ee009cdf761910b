// Text, path and file helpers of the plain layer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <platform/dynlib.h>
#include <platform/named_file.h>
#include <platform/text.h>

#include "scan/text_helpers.h"

namespace kv::scan {

// A null pointer gives an empty string.
std::u16string NarrowToWide(const char* text) {
  return text ? kv::text::from_ansi(text) : std::u16string();
}

// The length comes from u16len, so the text must be terminated. A null pointer gives an empty
// string.
std::string WideToNarrow(const char16_t* text) {
  return text ? kv::text::to_ansi(std::u16string_view(text, kv::text::u16len(text))) : std::string();
}

// This returns the number of characters copied, not counting the terminator. With cap 4, "hello"
// becomes "hel" and the result is 3. A null buffer or a cap of 0 writes nothing and returns 0.
size_t copy_text(char* out, size_t cap, std::string_view text) {
  if (!out || cap == 0) return 0;
  size_t n = std::min(text.size(), cap - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return n;
}

size_t copy_text(char16_t* out, size_t cap, std::u16string_view text) {
  if (!out || cap == 0) return 0;
  size_t n = std::min(text.size(), cap - 1);
  // memcpy counts bytes, so the character count is multiplied by sizeof(char16_t).
  std::memcpy(out, text.data(), n * sizeof(char16_t));
  out[n] = 0;
  return n;
}

std::string GetExeDirectory() { return kv::dynlib::program_dir() + "/"; }

// The file is tested by opening it for reading, so an existing file that cannot be opened also
// gives 0. The descriptor is closed again at once.
int FileExists(const char16_t* path) {
  if (!path) return 0;
  const int fd = kv::named_file::open_read(kv::text::to_utf8(std::u16string_view(path, kv::text::u16len(path))).c_str(),
                                          kv::named_file::kAnySize);
  if (fd < 0) return 0;
  ::close(fd);
  return 1;
}

// APPDATA is cut to 511 characters, and everything after its last slash or backslash is replaced
// by "Local/". For example, "C:\AppData\Roaming" becomes "C:\AppData\Local/". A value with no
// separator is returned as it is, and an unset variable gives an empty string.
std::string GetLocalAppDataDir() {
  const char* v = std::getenv("APPDATA");
  std::string dir = v ? std::string(v).substr(0, 511) : std::string();
  size_t cut = dir.find_last_of("/\\");
  if (cut == std::string::npos) return dir;
  return dir.substr(0, cut + 1) + "Local/";
}

std::string GetVirtualStoreRoot() { return GetLocalAppDataDir() + "VirtualStore/"; }

// The first three characters of the path are dropped, so "C:\Prog\a.conf" becomes the root plus
// "Prog\a.conf". A path of three characters or fewer gives the root alone.
std::string VirtualStorePathOf(std::string_view path) {
  return GetVirtualStoreRoot() + std::string(path.size() > 3 ? path.substr(3) : std::string_view());
}

// Only the text is lowered, and the suffix is compared as given, so the suffix must be lowercase:
// ".conf" matches "A.CONF", but ".CONF" matches nothing that holds a letter.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char a = tail[i], b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The result always has at least one part, and empty pieces are kept: "a,,b" gives "a", "", "b";
// "a," gives "a", ""; and "" gives one empty part.
std::vector<std::string> split_at(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// Trailing blanks are cut first by writing terminators. The remaining text and its terminator are
// then moved to the start of the buffer in place.
void TrimLine(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0 && is_blank(text[n - 1])) text[--n] = 0;
  size_t start = 0;
  while (start < n && is_blank(text[start])) ++start;
  if (start > 0) std::memmove(text, text + start, n - start + 1);
}

// A text made only of blanks becomes empty.
void TrimLine(std::string& text) {
  size_t end = text.size();
  while (end > 0 && is_blank(text[end - 1])) --end;
  size_t start = 0;
  while (start < end && is_blank(text[start])) ++start;
  text = text.substr(start, end - start);
}

}  // namespace kv::scan
