// The stored form of the configuration map (the .mmap file): every line of
// the plain map that is at least 3 bytes long, its LF included, with each
// byte shifted by kMapShift and CR LF after it.
//
// The vendor texts after a "[CUSTOM]" data line are read as the next three
// stored lines whatever they hold, so those three lines are always stored,
// short or empty: dropping one would let the vendor-text reader swallow the
// line after it (a section tag, say).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "map_fields.h"
#include "platform/replace_file.h"
#include "scan/config_map.h"

namespace kv::scan {
namespace {

constexpr size_t kMinStoredLine = 3;
constexpr int kCustomGroupTail = 3;

// Text-mode reading: CR LF becomes LF; a lone CR stays.
std::string crlf_to_lf(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') continue;
    out.push_back(in[i]);
  }
  return out;
}

// Lines as a line reader with a 1024-byte buffer hands them out: up to the
// LF (included), or kMapLineMax bytes of a longer line at a time.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    if (end - pos > kMapLineMax) end = pos + kMapLineMax;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

}  // namespace

void ShiftMapLine(char* line, size_t length) {
  for (size_t i = 0; i < length; ++i)
    line[i] = static_cast<char>(static_cast<uint8_t>(line[i]) + kMapShift);
}

void UnshiftMapLine(char* line, size_t length) {
  for (size_t i = 0; i < length; ++i)
    line[i] = static_cast<char>(static_cast<uint8_t>(line[i]) - kMapShift);
}

bool ConvertMapToMmap(const std::string& plain_path) {
  return WriteStoredMap(plain_path, plain_path + ".mmap");
}

bool WriteStoredMap(const std::string& plain_path, const std::string& stored_path) {
  std::string raw;
  if (!read_map_file(plain_path, &raw)) return false;  // nothing created
  std::string plain = crlf_to_lf(raw);

  std::string stored;
  stored.reserve(plain.size() + plain.size() / 16);
  MapSection section = MapSection::kRange;
  int custom_tail = 0;
  for (std::string_view line : split_lines(plain)) {
    bool keep = custom_tail > 0 || line.size() >= kMinStoredLine;
    if (!keep) continue;
    size_t at = stored.size();
    stored.append(line);
    ShiftMapLine(stored.data() + at, line.size());
    stored.append("\r\n");
    if (custom_tail > 0) {  // read raw by the vendor-text reader
      --custom_tail;
      continue;
    }
    int kept = 0;
    NormalizeMapText(line, &kept);
    if (kept > 0) {
      if (section == MapSection::kCustom) custom_tail = kCustomGroupTail;
    } else {
      MapSection tagged;
      if (FindSectionTag(line, &tagged, nullptr)) section = tagged;
    }
  }

  return kv::replace_file::replace(stored_path, stored);
}

}  // namespace kv::scan
