// binwriter: writes the first-generation default-setting files.
//   binwriter <stored map> <defaults file> <out folder>
// The defaults file (data/gen1_defaults.txt) names each family's file, its
// firmware texts, offset list and block offset, and parameter bytes by name;
// the map gives each name's offset in that list.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bin_writer.h"
#include "defaults_tool.h"
#include "package_writer.h"
#include "platform/text.h"
#include "scan/config_map.h"
#include "scan/config_tables.h"

namespace {

// One bracketed section of the defaults file: the output file name, the recipe its keys fill, the
// offset-list name, and each parameter name with its byte values in file order.
struct Family {
  std::string file;
  kv::test::BinFileRecipe recipe;
  std::string offsets;
  std::vector<std::pair<std::string, std::vector<int>>> bytes;
};

}  // namespace

int main(int argc, char** argv) {
  std::ifstream in;
  if (const int status = kv::test::open_defaults_tool("binwriter", argc, argv, in); status != 0) return status;
  auto fail = [](const std::string& what) { return kv::test::tool_fail("binwriter", what); };
  std::vector<Family> families;
  for (std::string line; std::getline(in, line);) {
    // Strips a trailing CR so that files saved with CRLF endings parse the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // A [name] line opens a new family, and every later key=value line goes to the family opened
    // last.
    if (line.front() == '[' && line.back() == ']') {
      families.push_back({line.substr(1, line.size() - 2), {}, {}, {}});
      continue;
    }
    const size_t eq = line.find('=');
    // A key line before any section, or one without '=', stops the tool with status 1.
    if (eq == std::string::npos || families.empty()) return fail("bad line: " + line);
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    Family& f = families.back();
    if (key == "vendor") f.recipe.vendor = value;
    else if (key == "model") f.recipe.model = value;
    else if (key == "identifier") f.recipe.identifier = value;
    else if (key == "version") f.recipe.version = value;
    else if (key == "offsets") f.offsets = value;
    else if (key == "at") f.recipe.param_at = static_cast<size_t>(std::atoi(value.c_str()));
    else f.bytes.emplace_back(key, kv::test::byte_list(value));
  }
  std::filesystem::create_directories(argv[3]);
  for (Family& f : families) {
    // The name must be known to the index and must also map to an offset list; either miss stops
    // the tool.
    if (!kv::scan::NameIndexContains(f.offsets)) return fail(f.file + ": no offset list " + f.offsets);
    const int32_t* list = kv::scan::OffsetListNumber(kv::scan::LookupNameIndex(f.offsets));
    if (!list) return fail(f.file + ": no offset list " + f.offsets);
    // Each family starts from 4096 fresh zero bytes, whatever the recipe held, and only the named
    // bytes are laid over them.
    f.recipe.param_block.assign(4096, 0);
    for (const auto& [name, values] : f.bytes) {
      if (!kv::scan::NameIndexContains(name)) return fail(f.file + ": unknown parameter " + name);
      // The parameter's index picks its offset in this family's list; e.g. offset 40 with three
      // values fills bytes 40 to 42.
      const int32_t off = list[kv::scan::LookupNameIndex(name)];
      // A negative offset means the list gives the parameter no place, and the values must also
      // end inside the 4096-byte block.
      if (off < 0 || off + values.size() > f.recipe.param_block.size())
        return fail(f.file + ": " + name + " has no place in " + f.offsets);
      // Each value keeps only its low 8 bits, e.g. 300 is stored as 44.
      for (size_t k = 0; k < values.size(); ++k) f.recipe.param_block[off + k] = static_cast<uint8_t>(values[k]);
    }
    const std::vector<uint8_t> bytes = kv::test::build_bin_file(f.recipe);
    // An empty result means the firmware writer refused the texts, so no file is written for this
    // family.
    if (bytes.empty()) return fail(f.file + ": texts the format refuses");
    const std::string path = std::string(argv[3]) + "/" + f.file;
    if (!kv::test::write_file(path, bytes)) return fail("cannot write " + path);
  }
  return 0;
}
