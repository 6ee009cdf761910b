// Loading the configuration map into the tables (InitDLLConfig).
#include <cstring>
#include <string>
#include <string_view>

#include "engine_state.h"
#include "map_fields.h"
#include "platform/text.h"
#include "scan/config_map.h"
#include "scan/config_tables.h"
#include "scan/generation.h"
#include "scan/plain_state.h"

namespace kv::scan {
namespace {

constexpr size_t kFamilyLineMax = 63;
constexpr size_t kVendorTextMax = 255;
constexpr int kCustomGroupTail = 3;

// Hands out the plain lines of a stored map: each stored line without the
// CR LF that ends it, unshifted, so it ends in its own LF again.
class StoredMapReader {
 public:
  // Keeps a reference to data, so the string must outlive the reader.
  explicit StoredMapReader(const std::string& data) : data_(data) {}
  bool next(std::string* plain) {
    if (pos_ >= data_.size()) return false;
    size_t lf = data_.find('\n', pos_);
    size_t end = lf == std::string::npos ? data_.size() : lf;
    size_t stop = end;
    // A CR is dropped only when it is directly before the LF or at the end of the data.
    if (stop > pos_ && data_[stop - 1] == '\r') --stop;
    plain->assign(data_, pos_, stop - pos_);
    UnshiftMapLine(plain->data(), plain->size());
    // A last line without an LF moves the position to the end, which ends the walk. line_ is 1
    // after the first line has been read.
    pos_ = lf == std::string::npos ? data_.size() : lf + 1;
    ++line_;
    return true;
  }
  int line() const { return line_; }

 private:
  const std::string& data_;
  size_t pos_ = 0;
  int line_ = 0;
};

std::string without_line_end(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

class MapLoader {
 public:
  explicit MapLoader(const std::string& data) : reader_(data) {}

  // An empty line is still handled once, because at == 0 lets it through, so section logic sees
  // it. A long line is handled in pieces of kMapLineMax bytes. The first non-zero result stops the
  // whole load.
  int32_t run() {
    std::string line;
    while (reader_.next(&line)) {
      // A line longer than the reader's buffer arrives in pieces.
      for (size_t at = 0; at < line.size() || at == 0; at += kMapLineMax) {
        int32_t r = handle(std::string_view(line).substr(at, kMapLineMax));
        if (r != 0) return r;
        if (line.empty()) break;
      }
    }
    return 0;
  }

 private:
  // The line number and its text without CR or LF are stored in config_state before any parsing.
  // NormalizeMapLine decides the case: a line that keeps bytes is data, otherwise it is treated as
  // a possible section tag.
  int32_t handle(std::string_view plain) {
    ConfigMapState& s = config_state();
    s.current_line = reader_.line();
    s.current_text = without_line_end(plain);
    // There is room for kMapLineMax bytes plus the terminator; run never passes a longer piece.
    char buf[kMapLineMax + 1];
    std::memcpy(buf, plain.data(), plain.size());
    buf[plain.size()] = 0;
    int kept = NormalizeMapLine(buf, nullptr);
    if (kept > 0) return data_line(buf, static_cast<size_t>(kept));
    if (!plain.empty()) comment_line(plain);
    return 0;
  }

  // A tagged line switches the section and restarts row numbering. Tree, offset and host tags each
  // open the next numbered list and add its name to the name index. The counter is raised even
  // when it passes the capacity, and that line is then refused.
  void comment_line(std::string_view plain) {
    MapSection tagged;
    std::string name;
    if (!FindSectionTag(plain, &tagged, &name)) return;
    section_ = tagged;
    row_ = 0;
    ConfigMapState& s = config_state();
    int32_t* counter = nullptr;
    int capacity = 0;
    if (tagged == MapSection::kTree) counter = &s.tree_count, capacity = kTreeCount;
    if (tagged == MapSection::kOffsets) counter = &s.offset_list_count, capacity = kOffsetListCount;
    if (tagged == MapSection::kHosts) counter = &s.host_list_count, capacity = kHostListCount;
    if (counter == nullptr) return;
    list_ = (*counter)++;
    AddNameIndex(name, list_);
    if (list_ >= capacity) refuse_current_line("no room for another list of this kind");
  }

  // Most sections take one row per line. The PAGECOPY cells, the offset lines and WfDefault lines
  // return the next row themselves.
  int32_t data_line(char* line, size_t len) {
    switch (section_) {
      case MapSection::kRange: ParseRangeLine(line, row_++); break;
      case MapSection::kCells:
        if (std::strstr(line, "#PAGECOPY#") != nullptr) row_ = CopyPageCells(line, row_);
        else ParseCellLine(line, row_++);
        break;
      case MapSection::kTabs: ParseTabLine(line, row_++); break;
      case MapSection::kTree: ParseTreeLine(list_, line, row_++); break;
      case MapSection::kOffsets: row_ = ParseOffsetLine(list_, line, row_); break;
      case MapSection::kHosts: ParseHostLine(list_, line, row_++); break;
      case MapSection::kVersions: ParseVersionLine(line, row_++); break;
      case MapSection::kModules: ParseModuleLine(line, row_++); break;
      case MapSection::kFullList: ParseFullListLine(line, row_++); break;
      case MapSection::kBarcodes: ParseBarcodeLine(line, row_++); break;
      case MapSection::kWfDefault: row_ = SkipWfDefaultLine(line, row_); break;
      case MapSection::kCustom: return vendor_texts(std::string(line, len));
    }
    return 0;
  }

  // A data line of the vendor-text section and the three lines after it.
  int32_t vendor_texts(const std::string& family_line) {
    std::string pattern = vendor_pattern();
    if (pattern != "NOTHING" && family_line.find(pattern) == std::string::npos) return -2;
    std::string texts[kCustomGroupTail];
    for (std::string& t : texts) {
      std::string raw;
      if (!reader_.next(&raw)) break;  // the file ends inside the group: empty lines
      if (raw.size() > kCustomLineMax) raw.resize(kCustomLineMax);
      int kept = 0;
      std::string n = NormalizeMapText(raw, &kept);
      if (kept > 0) t = n;
    }
    ConfigMapState& s = config_state();
    if (family_line.size() > kFamilyLineMax) {
      refuse_current_line("family line longer than 63 bytes");
      return 0;
    }
    s.family_line = family_line;
    s.family_line_copy = family_line;
    if (!texts[0].empty()) {
      if (texts[0].size() > kVendorTextMax) refuse_current_line("title line longer than 255 bytes");
      else s.title_line = texts[0];
    }
    // Joins lines two and three with LF and ends the result with two LFs. For example, "A" and "B"
    // give "A\nB\n\n", which is 5 bytes.
    std::string product = texts[1] + "\n" + texts[2] + "\n\n";
    if (product.size() > kVendorTextMax) refuse_current_line("product text longer than 255 bytes");
    else s.product_text = product;
    return 0;
  }

  StoredMapReader reader_;
  MapSection section_ = MapSection::kRange;
  int row_ = 0;
  int list_ = -1;
};

}  // namespace

// The conflict choice is read before the path check, so a null path still updates it. A path
// without ".mmap" is converted first and then read with ".mmap" appended. The earlier map is
// cleared only after the file has been read.
int32_t LoadConfigMap(const char16_t* path) {
  if (generation().conflict_choice_at_load) g_plain.conflict_choice.store(ReadConflictChoice());
  if (path == nullptr) return -1;
  // Our own copy: the caller's buffer is never extended.
  std::string map_path = kv::text::to_utf8(std::u16string_view(path, kv::text::u16len(path)));
  if (map_path.find(".mmap") == std::string::npos) {
    if (!ConvertMapToMmap(map_path)) return -1;
    map_path += ".mmap";
  }
  std::string data;
  if (!read_map_file(map_path, &data)) return -1;
  ClearLoadedMap();  // a second load gives what one load gives
  int32_t result = MapLoader(data).run();
  // Cleared so that no stale line text stays in the shared state after the load.
  config_state().current_text.clear();
  return result;
}

std::string CustomFamilyLine() { return config_state().family_line; }
std::string CustomFamilyLineCopy() { return config_state().family_line_copy; }
std::string CustomTitleLine() { return config_state().title_line; }
std::string CustomProductText() { return config_state().product_text; }

// Returns the text before the first comma, so "Fam,x" gives "Fam"; a line with no comma is
// returned whole.
std::string FamilyNameOfMap() {
  const std::string& line = config_state().family_line;
  return line.substr(0, line.find(','));
}

}  // namespace kv::scan

KV_EXPORT int32_t InitDLLConfig(const char16_t* path) {
  return kv::guarded(-1, [&] { return kv::scan::LoadConfigMap(path); });
}
