// Pieces of the generator that nothing calls: byte dumps for debugging
// (only into KESTRAVON_DEBUG_DIR) and the copy of a file of the generator's
// folder into a sheet.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/dynlib.h"
#include "platform/named_file.h"
#include "platform/no_follow.h"
#include "platform/settings.h"
#include "sheets/rtf_sheet.h"

namespace kv::sheet {
namespace {

constexpr long kCopyLimit = 61440;

// A name of one path component: no folder, no way out of the folder.
bool plain_file_name(const char* name) {
  if (!name || !*name) return false;
  const std::string_view n(name);
  return n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\\') == std::string_view::npos;
}

bool dump(const char* name, const uint8_t* bytes, size_t n, const char* format) {
  const auto dir = kv::settings::get("KESTRAVON_DEBUG_DIR");
  std::error_code ec;
  if (!dir || dir->empty() || !std::filesystem::is_directory(*dir, ec) || !plain_file_name(name)) return false;
  if (!bytes && n) return false;
  const std::string path = (std::filesystem::path(*dir) / name).string();
  std::FILE* f = kv::no_follow::fopen_write(path.c_str(), "wb");
  if (!f) return false;
  bool good = true;
  for (size_t i = 0; i < n && good; ++i) good = std::fprintf(f, format, bytes[i]) > 0;
  return std::fclose(f) == 0 && good;
}

}  // namespace

bool dump_bytes_upper(const uint8_t* bytes, size_t n) { return dump("out.txt", bytes, n, "0x%02X,"); }

bool dump_param_bytes(const uint8_t* bytes, size_t n) { return dump("dbg_param.txt", bytes, n, "0x%02x,"); }

bool dump_bytes_hex(const char* name, const uint8_t* bytes, size_t n) { return dump(name, bytes, n, "%02x"); }

long copy_generator_file(const char* name, std::string& out) {
  if (!plain_file_name(name)) return -1;
  const std::string path = kv::dynlib::program_dir() + "/DovoverAviduvor/" + name;
  // Its first kCopyLimit bytes are copied, however long it is.
  std::FILE* f = kv::named_file::fopen_read(path.c_str(), kv::named_file::kAnySize);
  if (!f) return -1;
  std::string buf(static_cast<size_t>(kCopyLimit), '\0');
  const size_t got = std::fread(buf.data(), 1, buf.size(), f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return -1;
  out.append(buf, 0, got);
  return static_cast<long>(got);
}

}  // namespace kv::sheet
