/*
 * Provides helpers shared by the logic tests. ScanBound binds the scan library from the build's
 * program folder, and its SetUp fails the test unless binding succeeds and yields a settings
 * table. The other functions convert between UTF-8, UTF-16 and spaced hex.
 */
#include "logic_support.h"

#include <cstring>
#include <sstream>

#include "platform/text.h"

namespace kv::test {

ScanBound::ScanBound(plenzo::SymbolLookup lookup) : binding({.folder = KV_BIN_DIR, .lookup = lookup}) {}

void ScanBound::SetUp() {
  ASSERT_EQ(plenzo::load_scan_library(), plenzo::LoadOutcome::kBound);
  ASSERT_NE(plenzo::scan_tables().settings, nullptr);
}

std::u16string u16(const std::string& s) { return kv::text::from_utf8(s); }
std::string u8(std::u16string_view s) { return kv::text::to_utf8(s); }

std::vector<uint8_t> bytes_of(const std::string& spaced_hex) {
  std::vector<uint8_t> out;
  std::istringstream in(spaced_hex);
  std::string token;
  while (in >> token) out.push_back(static_cast<uint8_t>(std::stoi(token, nullptr, 16)));
  return out;
}

std::string hex_of(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    // The high nibble is written first, then the low one, as uppercase digits.
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

int upgrade_stand_in(const char16_t*) { return 0; }

}  // namespace kv::test
