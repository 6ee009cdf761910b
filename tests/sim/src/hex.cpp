/*
 * Converts between hex text and bytes, and bounded numbers, for the command line and the control
 * channel. parse_hex reads separator-delimited digit pairs, to_hex writes upper-case pairs
 * separated by spaces, and parse_number takes decimal or 0x-prefixed hex within [lo, hi].
 */
#include "hex.h"

#include <cerrno>
#include <cstdlib>

namespace kvsim {

namespace {
int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool parse_hex(std::string_view text, std::vector<uint8_t>& out) {
  std::vector<uint8_t> bytes;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == ' ' || c == ':' || c == '-' || c == ',' || c == '\t') {
      ++i;
      continue;
    }
    // Digits must come in whole pairs. "0x7E:D6" gives 7E D6, while "ABC" fails on the lone C.
    if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    if (i + 1 >= n) return false;
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    i += 2;
  }
  // out is written only on success and is left untouched on failure.
  out = std::move(bytes);
  return true;
}

std::string to_hex(const uint8_t* bytes, size_t len) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(len * 3);
  for (size_t i = 0; i < len; ++i) {
    if (i) s.push_back(' ');
    s.push_back(kDigits[bytes[i] >> 4]);
    s.push_back(kDigits[bytes[i] & 15]);
  }
  return s;
}

std::string to_hex(const std::vector<uint8_t>& bytes) { return to_hex(bytes.data(), bytes.size()); }

bool parse_number(std::string_view text, long long lo, long long hi, long long& out) {
  if (text.empty()) return false;
  std::string s(text);
  errno = 0;
  char* end = nullptr;
  // Only a "0x" prefix selects hex. "010" is decimal 10, and a bare "0x" is parsed as decimal and
  // rejected.
  const bool is_hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  long long v = std::strtoll(s.c_str(), &end, is_hex ? 16 : 10);
  if (errno != 0 || end == s.c_str() || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace kvsim
