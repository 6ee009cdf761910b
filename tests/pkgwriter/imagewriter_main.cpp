// imagewriter: writes the second-generation default images.
//   imagewriter <stored map> <defaults file> <out folder>
// Every version row of the map whose family file holds "ZEVO_2D" gets that
// file: the first 1792 bytes of a parameter image holding the defaults file's
// settings at the row's offsets (and the batch-rule area at its own place).
// Rows sharing a file must agree on every byte.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "defaults_tool.h"
#include "package_writer.h"
#include "platform/text.h"
#include "scan/conf_file.h"
#include "scan/config_map.h"
#include "scan/config_tables.h"
#include "scan/parameter_image.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::vector<int>>>;

// The batch-rule area has a fixed place in every image and no parameter of
// the map; the defaults file names it by this word.
constexpr const char* kBatchRuleArea = "BatchRuleArea";

}  // namespace

int main(int argc, char** argv) {
  std::ifstream in;
  if (const int status = kv::test::open_defaults_tool("imagewriter", argc, argv, in); status != 0) return status;
  auto fail = [](const std::string& what) { return kv::test::tool_fail("imagewriter", what); };
  std::map<std::string, Settings> sections;  // "*" and family files
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      sections[section];
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || section.empty()) return fail("bad line: " + line);
    sections[section].emplace_back(line.substr(0, eq), kv::test::byte_list(line.substr(eq + 1)));
  }

  std::map<std::string, std::vector<int>> images;  // file -> bytes, -1 where no row put one
  const kv::scan::VersionRow* rows = GetVersionData();
  for (int r = 0; r < kv::scan::kVersionRows && rows[r].name[0]; ++r) {
    const std::string file = kv::text::to_utf8(rows[r].family);
    if (file.find("ZEVO_2D") == std::string::npos) continue;
    const int32_t* offsets = kv::scan::OffsetListOf(rows[r]);
    if (!offsets) return fail(file + ": a version row without an offset list");
    std::vector<int>& image = images.try_emplace(file, kv::scan::kDefaultImageSize, -1).first->second;
    std::vector<int> row_bytes(kv::scan::kDefaultImageSize, -1);
    for (const char* key : {"*", file.c_str()}) {
      auto it = sections.find(key);
      if (it == sections.end()) continue;
      for (const auto& [name, values] : it->second) {
        int32_t off = static_cast<int32_t>(kv::scan::kBatchRuleOffset);
        if (name != kBatchRuleArea) {
          if (!kv::scan::NameIndexContains(name)) return fail(file + ": unknown parameter " + name);
          off = offsets[kv::scan::LookupNameIndex(name)];
        }
        if (off < 0) continue;  // not in this version's image
        if (off + values.size() > row_bytes.size()) return fail(file + ": " + name + " lies past the image");
        for (size_t k = 0; k < values.size(); ++k) row_bytes[off + k] = values[k] & 0xFF;
      }
    }
    for (size_t k = 0; k < image.size(); ++k) {
      if (row_bytes[k] < 0) continue;
      if (image[k] >= 0 && image[k] != row_bytes[k])
        return fail(file + ": its version rows disagree at byte " + std::to_string(k));
      image[k] = row_bytes[k];
    }
  }
  if (images.empty()) return fail("the map has no second-generation version row");
  std::filesystem::create_directories(argv[3]);
  for (const auto& [file, image] : images) {
    std::vector<uint8_t> bytes;
    for (int b : image) bytes.push_back(static_cast<uint8_t>(b < 0 ? 0 : b));
    const std::string path = std::string(argv[3]) + "/" + file;
    if (!kv::test::write_file(path, bytes)) return fail("cannot write " + path);
  }
  return 0;
}
