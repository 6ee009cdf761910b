// Narrow-text helpers of the identity and folder code.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "plenzo/identity/identity.h"
#include "platform/named_file.h"
#include "platform/text.h"
#include "platform/user_folders.h"

namespace plenzo {

// The first `n` characters; an `n` at or past the length gives the whole text, so "ABCD" with 2
// gives "AB" and with 9 gives "ABCD".
std::string left_part(const std::string& s, size_t n) { return n >= s.size() ? s : s.substr(0, n); }

// The last `n` characters; the length check comes first, so `size() - n` never wraps below zero
// ("ABCD" with 2 gives "CD").
std::string right_part(const std::string& s, size_t n) { return n >= s.size() ? s : s.substr(s.size() - n); }

// Only the space character counts as a blank; tabs and line ends stay, and a text of blanks alone
// gives an empty text.
std::string trim_left(const std::string& s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}

std::string trim_right(const std::string& s) {
  size_t i = s.find_last_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(0, i + 1);
}

std::string trim_spaces(const std::string& s) { return trim_right(trim_left(s)); }

// The list is cleared first and always gets at least one piece: an empty input or an empty
// delimiter leaves the trimmed text as the only entry. With " " as delimiter, "  V  M R " trims to
// "V  M R", then gives "V", then "M" from the re-trimmed rest "M R", and finally "R".
void split_string(const std::string& s, const std::string& delimiter, std::vector<std::string>& list) {
  list.clear();
  std::string rest = trim_spaces(s);
  if (!delimiter.empty()) {
    for (size_t at = rest.find(delimiter); at != std::string::npos; at = rest.find(delimiter)) {
      list.push_back(rest.substr(0, at));
      rest = trim_spaces(rest.substr(at + delimiter.size()));
    }
  }
  list.push_back(rest);
}

// Each search runs over the input `s` from just past the last match, never over `out`, so "aa"
// with "a" to "aa" gives "aaaa". An empty `from` would match everywhere and is returned unchanged.
std::string replace_all(const std::string& s, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return s;
  std::string out;
  size_t pos = 0;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, pos)) {
    out.append(s, pos, at - pos);
    out += to;
    pos = at + from.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

// Only whether the open succeeds counts; the descriptor is closed at once, and any failure gives
// false.
bool file_exists(const std::string& path) {
  if (path.empty()) return false;
  const int fd = kv::named_file::open_read(path.c_str(), kv::named_file::kAnySize);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The name is opened relative to the already opened folder, through the folder's own open_read.
bool file_exists_in(const kv::user_folders::DataFolder& folder, const char* name) {
  const int fd = folder.open_read(name, kv::named_file::kAnySize);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A null path is false; otherwise the UTF-16 path is converted to UTF-8 and checked as above.
bool file_exists_w(const char16_t* path) { return path != nullptr && file_exists(kv::text::to_utf8(path)); }

std::u16string acp_to_wide(const std::string& s) { return kv::text::from_ansi(s); }
std::string wide_to_acp(const std::u16string& s) { return kv::text::to_ansi(s); }
std::string wide_to_utf8(const std::u16string& s) { return kv::text::to_utf8(s); }

}  // namespace plenzo
