// cfg.ini's company setting and the INI reader under it.
#include "editor_company/company.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "platform/ini.h"
#include "platform/named_file.h"

namespace kv::editor {

namespace {

// Whitespace is judged by isspace. The unsigned char cast keeps bytes above 0x7F from reaching
// isspace as negative values. An all-blank line gives "".
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// ASCII case-insensitive equality. Strings of different lengths fail before any byte is compared.
bool same_no_case(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::string& path, const char* section, const char* key,
                                        size_t max_chars) {
  // A file that read_all does not return, for example one larger than kMaxFileSize, reads as
  // missing.
  const auto bytes = kv::named_file::read_all(path, kv::ini::kMaxFileSize);
  if (!bytes) return std::nullopt;
  std::istringstream in(*bytes);
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      const size_t close = t.find(']');
      // A header without ']' ends the current section instead of opening one, so the keys after it
      // are skipped until a matching header.
      in_section = close != std::string::npos && same_no_case(trim(t.substr(1, close - 1)), section);
      continue;
    }
    if (!in_section) continue;
    const size_t eq = t.find('=');
    // Lines without '=' are skipped. The first matching key in the section wins, and later
    // duplicates are never reached.
    if (eq == std::string::npos || !same_no_case(trim(t.substr(0, eq)), key)) continue;
    std::string value = trim(t.substr(eq + 1));
    // The cut is applied after trimming, so with max_chars 31 a 40-character value keeps its first
    // 31 characters.
    if (value.size() > max_chars) value.resize(max_chars);
    return value;
  }
  return std::nullopt;
}

std::optional<Company> ReadCompanySetting(const std::string& dir) {
  const auto value = ReadIniValue(dir + "/" + kCompanyFile, "Global", "Company", 31);
  // An empty value counts the same as a missing key.
  if (!value || value->empty()) return std::nullopt;
  return *value == "VORN" ? Company::kOem : Company::kMaker;
}

}  // namespace kv::editor
