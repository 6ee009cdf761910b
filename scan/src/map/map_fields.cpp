// Field helpers of the configuration-map parsers.
#include "map_fields.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/named_file.h"
#include "platform/text.h"

namespace kv::scan {
namespace {

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// ASCII is the same in every system code page; only other bytes need the
// conversion (which keeps the map load fast).
std::u16string widen(std::string_view narrow) {
  // Each ASCII byte becomes one UTF-16 unit of the same value, so no code-page call is needed.
  if (is_ascii(narrow)) return std::u16string(narrow.begin(), narrow.end());
  return kv::text::from_ansi(narrow);
}

}  // namespace

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t comma = line.find(',', pos);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(pos));
      break;
    }
    fields.push_back(line.substr(pos, comma - pos));
    pos = comma + 1;
  }
  return fields;
}

// While digits come in, v is held at INT_MAX + 1, so a long run of digits cannot overflow. This
// still lets "-2147483648" reach INT_MIN, while "99999999999" gives INT_MAX.
int32_t parse_decimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int32_t>(v);
}

// Only text of at least cap bytes has to be converted before its units are counted.
bool text_fits(size_t cap, std::string_view narrow) {
  if (narrow.size() < cap) return true;  // a byte never makes more than one unit
  return widen(narrow).size() < cap;
}

// The size check is made on the converted units, not on the bytes, because code-page text may take
// fewer units than bytes.
bool put_text(char16_t* field, size_t cap, std::string_view narrow) {
  std::u16string wide = widen(narrow);
  if (wide.size() >= cap) return false;
  std::memcpy(field, wide.data(), wide.size() * sizeof(char16_t));
  field[wide.size()] = 0;
  return true;
}

// Stops at the first NUL or after cap units. All-ASCII text is copied unit for unit; any other
// text goes through the system code page.
std::string narrow_field(const char16_t* field, size_t cap) {
  size_t n = 0;
  bool ascii = true;
  while (n < cap && field[n] != 0) {
    if (field[n] >= 0x80) ascii = false;
    ++n;
  }
  if (ascii) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(field[i]);
    return out;
  }
  return kv::text::to_ansi(std::u16string_view(field, n));
}

// Reads up to the NUL with no bound on units; a null text gives an empty string.
std::string narrow_name(const char16_t* text, size_t max_bytes) {
  if (text == nullptr) return {};
  std::string s = narrow_field(text, SIZE_MAX);
  if (s.size() > max_bytes) s.resize(max_bytes);
  return s;
}

// Appends to whatever data already holds; on failure data is not touched.
bool read_map_file(const std::string& path, std::string* data) {
  auto bytes = kv::named_file::read_all(path, kMapFileMax);
  if (!bytes) return false;
  data->append(*bytes);
  return true;
}

}  // namespace kv::scan
