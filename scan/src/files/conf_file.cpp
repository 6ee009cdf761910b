// Configuration files: saving and opening .conf files, new configurations
// from a version's default image, and the file information texts.
#include "scan/conf_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include <platform/text.h>

#include "firmware_package.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/text_helpers.h"
#include "scan/trace_log.h"

namespace fs = std::filesystem;

namespace kv::scan {
namespace {

constexpr size_t kTagSize = 4;
constexpr size_t kKeepFlagsSize = 2;
constexpr size_t kImagesSize = 2 * kImageSize;

std::string utf8_path(const char16_t* path) {
  return kv::text::to_utf8(std::u16string_view(path, kv::text::u16len(path)));
}

bool ends_with_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char a = tail[i], b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

uint32_t read_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

std::vector<std::string> split_bar(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t bar = text.find('|', start);
    fields.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return fields;
}

// A name beside `target` for a file written before it takes target's place.
std::string temporary_name_for(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".tmp-%08x-%u", rd(), counter.fetch_add(1));
  return target + suffix;
}

// Writes bytes to a new temporary file beside `target`; its name, or "" when
// it cannot be created. `short_write` tells a partial write from a failed open.
std::string write_temporary(const std::string& target, const std::vector<uint8_t>& bytes, bool* short_write) {
  *short_write = false;
  std::string tmp = temporary_name_for(target);
  std::FILE* f = std::fopen(tmp.c_str(), "wbx");  // never an existing file
  if (!f) return "";
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::remove(tmp.c_str());
    *short_write = true;
    return "";
  }
  return tmp;
}

std::vector<uint8_t> read_whole(const std::string& path, bool* opened) {
  std::ifstream in(path, std::ios::binary);
  *opened = static_cast<bool>(in);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string date_text_of(const std::string& path) {
  std::error_code ec;
  auto when = fs::last_write_time(path, ec);
  if (ec) return "";
  auto sys = std::chrono::file_clock::to_sys(when);
  std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(sys)};
  char text[32];
  std::snprintf(text, sizeof text, "%d/%02u/%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

// The extracted default image of a package, left beside it as a .bin. An
// existing .bin is never replaced: equal bytes need nothing, and a file with
// other bytes is the user's and stays.
void leave_bin_beside_package(const std::string& pkg_path, const uint8_t* image) {
  std::string bin = pkg_path.substr(0, pkg_path.size() - 4) + ".bin";
  std::vector<uint8_t> bytes(image, image + kDefaultImageSize);
  bool opened = false;
  std::error_code ec;
  if (fs::exists(bin, ec)) {
    if (read_whole(bin, &opened) != bytes)
      tracef("default image %s kept: it differs from the package's\r\n", bin.c_str());
    return;
  }
  bool short_write = false;
  std::string tmp = write_temporary(bin, bytes, &short_write);
  if (tmp.empty()) return;
  // A hard link never replaces a file that appeared meanwhile.
  fs::create_hard_link(tmp, bin, ec);
  if (ec && ec != std::errc::file_exists && !fs::exists(bin)) {
    std::error_code rename_ec;
    fs::rename(tmp, bin, rename_ec);
  }
  fs::remove(tmp, ec);
}

}  // namespace

bool SafeImageFileName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

int DeleteVirtualStoreCopy(const std::string& path) {
  // Only a store under the user's own application-data folder is looked at.
  if (GetLocalAppDataDir().empty()) return 0;
  std::string copy = VirtualStorePathOf(path);
  std::error_code ec;
  if (!fs::is_regular_file(copy, ec)) return 0;
  return fs::remove(copy, ec) ? 0 : -1;
}

int ReadConfHeader(const char16_t* path, ConfHeader* out) {
  if (!path) return kPlainNoFile;
  std::string file = utf8_path(path);
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return kPlainNoFile;
  uint8_t head[kTagSize + 4];
  char text[kConfHeaderMax + 1] = {};
  size_t got = std::fread(head, 1, sizeof head, f);
  uint32_t n = got == sizeof head ? read_le32(head + kTagSize) : 0;
  // The header text has 255 bytes of room; a longer length is a damaged file.
  bool ok = got == sizeof head && n <= kConfHeaderMax && std::fread(text, 1, n, f) == n;
  std::fclose(f);
  if (!ok) return kPlainBadFile;
  if (!out) return 0;
  out->tag.assign(reinterpret_cast<const char*>(head), kTagSize);
  std::vector<std::string> fields = split_bar(std::string(text));
  out->first = fields[0];
  out->version.clear();
  out->code.clear();
  if (!out->first.empty()) {
    if (fields.size() > 1) out->version = fields[1];
    if (fields.size() > 2) out->code = fields[2];
  }
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  char size_text[32];
  std::snprintf(size_text, sizeof size_text, "%lldKb", ec ? 0LL : static_cast<long long>(size / 1024));
  out->size_text = size_text;
  out->date_text = date_text_of(file);
  return 0;
}

int WriteConfFile(const char16_t* path, const std::string& header) {
  if (!path || header.size() > kConfHeaderMax) return kPlainCreateFailed;
  std::vector<uint8_t> bytes;
  bytes.reserve(kTagSize + 4 + header.size() + kImagesSize + kKeepFlagsSize);
  std::string tag = CustomFamilyLineCopy();
  tag.resize(kTagSize, '\0');
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  uint32_t n = static_cast<uint32_t>(header.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
  bytes.insert(bytes.end(), header.begin(), header.end());
  bytes.insert(bytes.end(), parameter_image(), parameter_image() + kImageSize);
  bytes.insert(bytes.end(), formatting_image(), formatting_image() + kImageSize);
  uint16_t keep = GetBtKeepFlags();
  bytes.push_back(static_cast<uint8_t>(keep & 0xFF));
  bytes.push_back(static_cast<uint8_t>(keep >> 8));

  // Written beside the target and renamed over it: a failed write leaves the
  // old file as it was.
  std::string target = utf8_path(path);
  bool short_write = false;
  std::string tmp = write_temporary(target, bytes, &short_write);
  if (tmp.empty()) return short_write ? kPlainShortWrite : kPlainCreateFailed;
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return kPlainCreateFailed;
  }
  return 0;
}

int ReadConfFile(const char16_t* path) {
  if (!path) return kPlainNoFile;
  bool opened = false;
  std::vector<uint8_t> bytes = read_whole(utf8_path(path), &opened);
  if (!opened) return kPlainNoFile;
  if (bytes.size() < kTagSize + 4) return kPlainBadFile;
  uint64_t n = read_le32(bytes.data() + kTagSize);
  if (n > kConfHeaderMax) return kPlainBadFile;
  uint64_t images_at = kTagSize + 4 + n;
  // Both images and the keep flags must be there before anything changes.
  if (bytes.size() < images_at + kImagesSize + kKeepFlagsSize) return kPlainBadFile;
  const uint8_t* p = bytes.data() + images_at;
  std::memcpy(parameter_image(), p, kImageSize);
  std::memcpy(formatting_image(), p + kImageSize, kImageSize);
  SetBtKeepFlags(static_cast<uint16_t>(p[kImagesSize] | p[kImagesSize + 1] << 8));
  return 0;
}

int ReadDefaultImageFile(const std::string& path, uint8_t* out) {
  if (!out) return kPlainNoFile;
  if (!ends_with_nocase(path, ".pkg")) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;  // no default image: the caller's image stays as it is
    size_t got = std::fread(out, 1, kDefaultImageSize, f);
    (void)got;
    std::fclose(f);
    return 0;
  }
  uint8_t section[kPackageConfigMax];
  int count = kv::ReadPackageConfig(path.c_str(), section, static_cast<int>(sizeof section));
  if (count <= 0) return kPlainNoFile;
  std::memcpy(out, section, static_cast<size_t>(count));
  leave_bin_beside_package(path, out);
  return 0;
}

int LoadDefaultImage(const std::string& path) {
  std::memset(default_image(), 0, kImageSize);
  return ReadDefaultImageFile(path, default_image());
}

int LoadNewConfigImage(const std::string& path) {
  std::memset(parameter_image(), 0, kImageSize);
  std::memset(formatting_image(), 0xFF, kImageSize);
  int result = ReadDefaultImageFile(path, parameter_image());
  std::memcpy(default_image(), parameter_image(), kImageSize);
  return result;
}

}  // namespace kv::scan

using namespace kv::scan;

namespace {

const char* or_null(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

void write_info(char16_t* out, const std::string& text) {
  copy_text(out, kInfoTextChars, kv::text::from_ansi(text));
}

}  // namespace

KV_EXPORT int32_t SaveConfigFileAs(const char16_t* path) {
  SelectedConfiguration sel = selected_configuration();
  if (sel.family.empty()) return kPlainMismatch;
  if (!path) return kPlainCreateFailed;
  std::string header = sel.family + " " + sel.module + "|" + sel.version + "|" + GetConfigCodeTxt();
  return WriteConfFile(path, header);
}

KV_EXPORT int32_t OpenConfFile(const char16_t* path) {
  if (!path) return kPlainNoFile;
  std::string file = kv::text::to_utf8(std::u16string_view(path, kv::text::u16len(path)));
  if (!ends_with_nocase(file, ".conf")) return kPlainBadFile;
  ConfHeader header;
  int r = ReadConfHeader(path, &header);
  if (r != 0) return r;
  std::string image_name;
  r = CheckConfFileModel(or_null(header.first), or_null(header.version), &image_name);
  if (r != 0) return r;
  r = ReadConfFile(path);
  if (r != 0) return r;
  int selected = SelectConfiguration(header.first.c_str(), nullptr, header.version.c_str(), or_null(header.code));
  if (SafeImageFileName(image_name)) {
    LoadDefaultImage(GetExeDirectory() + "bin/" + image_name);
  } else {
    std::memset(default_image(), 0, kImageSize);
    tracef("default image name refused: %s\r\n", image_name.c_str());
  }
  return selected;
}

KV_EXPORT int32_t NewConfig(const char16_t* module, const char16_t* host, const char16_t* version,
                            const char16_t* folder) {
  if (!module || !host || !version) return kPlainMismatch;
  if (!folder) return kPlainNoFile;
  std::string m = WideToNarrow(module), h = WideToNarrow(host), v = WideToNarrow(version);
  std::string image_name;
  int r = CheckNewConfigModel(m.c_str(), h.c_str(), v.c_str(), &image_name);
  if (r != 0) return r;
  r = SelectConfiguration(m.c_str(), h.c_str(), v.c_str(), nullptr);
  if (r != 0) return r;
  if (!SafeImageFileName(image_name)) return kPlainBadFile;
  std::string path = kv::text::to_utf8(std::u16string_view(folder, kv::text::u16len(folder)));
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  path += image_name;
  DeleteVirtualStoreCopy(path);
  int result = LoadNewConfigImage(path);
  LoadDefaultImage(path);
  return result;
}

KV_EXPORT void ConverParamByDefault() {
  std::memcpy(parameter_image(), scanner_default_copy(), kImageSize);
  std::memset(formatting_image(), 0xFF, kImageSize);
}

KV_EXPORT int32_t get_ConfFileInfo(const char16_t* path, char16_t* out) {
  if (!path) return kPlainNoFile;
  ConfHeader header;
  int r = ReadConfHeader(path, &header);
  if (r != 0) return r;
  if (out) write_info(out, header.first + " " + header.version + " " + header.code);
  return 0;
}

KV_EXPORT int32_t get_BinFileInfo(const char16_t* path, char16_t* out) {
  if (!path) return kPlainNoFile;
  char vendor[128] = {}, model[128] = {}, version[128] = {};
  if (kv::ReadPackageVersion(path, vendor, model, version) != 0) return -1;
  std::string file = kv::text::to_utf8(std::u16string_view(path, kv::text::u16len(path)));
  int64_t size = kv::GetFileLength(file.c_str());
  std::string text = std::string(vendor) + " " + model + " " + version;
  // Small packages carry only a default image: name them so in file lists.
  if (size < 0 || size <= kDefaultSettingFileMax) text += " Default Setting File";
  if (out) write_info(out, text);
  return 0;
}
