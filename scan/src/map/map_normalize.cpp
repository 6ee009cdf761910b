// Normalising one configuration-map line.
#include <cstring>
#include <string>

#include "scan/config_map.h"

namespace kv::scan {
namespace {

bool is_blank_or_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_separator(char c) { return is_blank_or_end(c) || c == '/'; }

}  // namespace

int NormalizeMapLine(char* text, char* out) {
  if (text == nullptr || *text == 0) return 0;
  const char* p = text;
  while (is_blank_or_end(*p)) ++p;
  if (p[0] == '/' && p[1] == '/') return 0;

  char kept[kMapLineMax + 1];
  int n = 0;
  for (; *p != 0 && n < static_cast<int>(kMapLineMax); ++p) {
    char c = *p;
    if (is_separator(c)) {
      char next = p[1];
      if (next == 0) break;  // trailing separator ends the line
      if (next != '\r' && next != '\n' && next != ' ' && next != '/') {
        kept[n++] = c;  // separator inside text stays
        continue;
      }
      if (c == ' ' && next == ' ') continue;  // runs of blanks shrink to one
      break;  // "//" comment, line end or trailing white space
    }
    kept[n++] = c;
  }
  if (n > 0) {
    kept[n] = 0;
    std::memcpy(out != nullptr ? out : text, kept, static_cast<size_t>(n) + 1);
  }
  return n;
}

std::string NormalizeMapText(std::string_view text, int* kept) {
  char buf[kMapLineMax + 1];
  size_t len = text.size() < kMapLineMax ? text.size() : kMapLineMax;
  if (len > 0) std::memcpy(buf, text.data(), len);  // an empty view may have no data
  buf[len] = 0;
  int n = NormalizeMapLine(buf, nullptr);
  if (kept != nullptr) *kept = n;
  if (n == 0) return std::string(text);
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace kv::scan
