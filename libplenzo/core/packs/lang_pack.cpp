// The language-pack writer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/files/dir_listing.h"
#include "libplenzo/core/packs/packs.h"
#include "platform/dir_walk.h"
#include "platform/named_file.h"
#include "platform/replace_file.h"

namespace kv::ui {

namespace {

// The width of each fixed path slot in build_lang_pack_from_paths. A slot need not contain a
// terminator.
constexpr size_t kSlot = 256;
constexpr uint32_t kMaxNameBytes = 256;
constexpr int kMaxDepth = 32;  // folder links cannot send the search round for ever

// Little-endian: the low byte is written first.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
uint32_t get32(const std::vector<uint8_t>& in, size_t at) {
  return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (uint32_t{in[at + 3]} << 24);
}

// The first file called `name` in `folder`, else in its sub-folders in turn.
std::optional<std::string> find_file(const std::string& folder, const std::string& name, int depth) {
  std::vector<std::string> subfolders;
  bool here = false;
  // The search stops at the first file in this folder whose name matches exactly, case included.
  // Otherwise the sub-folders are searched depth first, in listing order.
  kv::dir::walk(folder, [&](const kv::dir::Entry& e) {
    if (e.kind == kv::dir::Kind::File && name == e.name) {
      here = true;
      return false;
    }
    if (e.kind == kv::dir::Kind::Folder && std::strcmp(e.name, ".") != 0 && std::strcmp(e.name, "..") != 0)
      subfolders.emplace_back(e.name);
    return true;
  });
  if (here) return folder + "/" + name;
  // At depth 32 the sub-folders are no longer searched.
  if (depth >= kMaxDepth) return std::nullopt;
  for (const std::string& sub : subfolders)
    if (auto found = find_file(folder + "/" + sub, name, depth + 1)) return found;
  return std::nullopt;
}

// Appends one record for the string file at `path`; false when it cannot be
// read or its name does not fit in it.
bool add_record(std::vector<uint8_t>& pack, const std::string& path, uint32_t version, uint32_t index) {
  const auto bytes = kv::named_file::read_all(path, UINT32_MAX);  // record lengths are 32-bit
  if (!bytes) return false;
  const std::vector<uint8_t> file(bytes->begin(), bytes->end());
  if (file.size() < 8) return false;
  // A string file starts with a 32-bit word, whose low 16 bits go into the record. Then come the
  // name's byte count, the name and the data.
  const uint32_t name_bytes = get32(file, 4);
  if (name_bytes > kMaxNameBytes || name_bytes > file.size() - 8) return false;
  const size_t data_at = 8 + name_bytes;
  // The length counts its own bytes: a 24-byte header, the name, a 2-byte terminator and the data.
  // For example, a 10-byte name and 32 data bytes give 24 + 12 + 32 = 68.
  const size_t length = 4 + 16 + 2 + 2 + (name_bytes + 2) + (file.size() - data_at);
  // Keeps the size of the whole pack within 32 bits.
  if (length > 0xFFFFFFFFu - pack.size()) return false;
  put32(pack, static_cast<uint32_t>(length));
  put16(pack, 0);
  put16(pack, version);
  put16(pack, get32(file, 0) & 0xFFFF);
  pack.insert(pack.end(), 10, 0);
  put16(pack, index);
  // Stored as the name's byte count plus 4, so a 10-byte name gives 14.
  put16(pack, name_bytes + 2 + 2);
  pack.insert(pack.end(), file.begin() + 8, file.begin() + static_cast<std::ptrdiff_t>(data_at));
  put16(pack, 0);  // the name's terminator
  pack.insert(pack.end(), file.begin() + static_cast<std::ptrdiff_t>(data_at), file.end());
  return true;
}

// "langpack", the total length, the count and a zero word, then the records.
int write_pack(const std::string& output, const std::vector<uint8_t>& records, size_t count) {
  std::vector<uint8_t> out{'l', 'a', 'n', 'g', 'p', 'a', 'c', 'k'};
  // The stored total is 8 plus the size of the records, so that sum must still fit in 32 bits.
  if (records.size() > 0xFFFFFFFFu - 8) return -1;
  put32(out, static_cast<uint32_t>(8 + records.size()));
  put16(out, static_cast<uint32_t>(count));
  put16(out, 0);
  out.insert(out.end(), records.begin(), records.end());
  // The whole pack goes out in one replace of the output file: 0 on success, -1 otherwise.
  return kv::replace_file::replace(output, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()))
             ? 0
             : -1;
}

// Only the decimal prefix counts, cut to 16 bits. "1.1" gives 1, and text with no leading digits
// gives 0.
uint32_t version_number(const char* text) { return static_cast<uint32_t>(std::strtol(text, nullptr, 10)) & 0xFFFF; }

}  // namespace

void set_lang_pack_folder(const char* folder) {
  // A null folder restores the default from Context::Config.
  if (Context* c = current_context()) c->config.lang_pack_folder = folder ? folder : Context::Config{}.lang_pack_folder;
}

int build_lang_pack(const char* const* args, int count) {
  // args holds the string file names, then the version, then the output path. There are at most
  // 0xFFFF files, so the count fits its 16-bit word.
  if (!args || count < 2 || count - 2 > 0xFFFF) return -1;
  const int files = count - 2;
  // For example, {"a.str", "b.str", "3", "out.pack"} with count 4 gives two files, version 3 and
  // the output "out.pack".
  const uint32_t version = version_number(args[files]);
  const Context* c = current_context();
  // Without a context, the default folder is searched.
  const std::string folder = native_path_a((c ? c->config : Context::Config{}).lang_pack_folder.c_str());
  std::vector<uint8_t> records;
  for (int i = 0; i < files; ++i) {
    const auto path = find_file(folder, native_path_a(args[i]), 0);
    // A missing or unusable file ends the build with -1 before anything is written.
    if (!path) return -1;
    std::printf("%s\n", path->c_str());
    // Records are numbered from 1, in argument order.
    if (!add_record(records, *path, version, static_cast<uint32_t>(i + 1))) return -1;
  }
  return write_pack(native_path_a(args[files + 1]), records, static_cast<size_t>(files));
}

int build_lang_pack_from_paths(const char* paths, int count, const char* output) {
  if (!paths || !output || count < 0 || count > 0xFFFF) return -1;
  std::vector<uint8_t> records;
  for (int i = 0; i < count; ++i) {
    // paths holds count consecutive slots of kSlot bytes each.
    const char* slot = paths + static_cast<size_t>(i) * kSlot;
    const std::string path(slot, strnlen(slot, kSlot));
    // Every record built here gets version 1 and index 1.
    if (!add_record(records, native_path_a(path.c_str()), version_number("1.1"), 1)) return -1;
  }
  return write_pack(native_path_a(output), records, static_cast<size_t>(count));
}

}  // namespace kv::ui
