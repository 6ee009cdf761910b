// Configuration files: reading and writing .conf files, the default images
// through the generation's reader, and the file information text of a
// firmware file. The exports that open, save and make configurations are
// each generation's own.
#include "scan/conf_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <platform/little_endian.h>
#include <platform/named_file.h>
#include <platform/replace_file.h>
#include <platform/text.h>

#include "firmware_package.h"
#include "scan/generation.h"
#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/text_helpers.h"
#include "scan/trace_log.h"

namespace fs = std::filesystem;

namespace kv::scan {
namespace {

using kv::little_endian::get32;

constexpr size_t kTagSize = 4;
constexpr size_t kKeepFlagsSize = 2;
constexpr size_t kImagesSize = 2 * kImageSize;

std::string utf8_path(const char16_t* path) {
  return kv::text::to_utf8(std::u16string_view(path, kv::text::u16len(path)));
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path, uint64_t max_size, bool* opened) {
  const auto bytes = kv::named_file::read_all(path, max_size);
  *opened = bytes.has_value();
  if (!bytes) return {};
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

namespace {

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
  std::FILE* f = kv::named_file::fopen_read(file.c_str(), kConfFileMax);
  if (!f) return errno == EFBIG ? kPlainBadFile : kPlainNoFile;  // too long is damaged
  uint8_t head[kTagSize + 4];
  char text[kConfHeaderMax + 1] = {};
  size_t got = std::fread(head, 1, sizeof head, f);
  uint32_t n = got == sizeof head ? get32(head + kTagSize) : 0;
  // The header text has 255 bytes of room; a longer length is a damaged file.
  bool ok = got == sizeof head && n <= kConfHeaderMax && std::fread(text, 1, n, f) == n;
  std::fclose(f);
  if (!ok) return kPlainBadFile;
  if (!out) return 0;
  out->tag.assign(reinterpret_cast<const char*>(head), kTagSize);
  std::vector<std::string> fields = split_at(text, '|');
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

namespace {

// The code of a save the replace routine refused with `error`: the file is
// as it was. Another save, or a copy of the old content in the way, is told
// apart from a file that cannot be created, so the caller can say which.
int refused_save_code(const std::string& path, int error) {
  if (error == EBUSY || error == EAGAIN) return kPlainSaveUnderWay;
  if (error == EEXIST && !kv::replace_file::old_copies(path).empty()) return kPlainOldCopyKept;
  return kPlainCreateFailed;
}

}  // namespace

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

  // A failed write leaves the old file as it was.
  const std::string file_path = utf8_path(path);
  kv::replace_file::Replacement file(file_path);
  if (!file.ok()) return refused_save_code(file_path, file.error());
  if (!file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    return kPlainShortWrite;
  return file.commit() ? 0 : refused_save_code(file_path, file.error());
}

int ReadConfFile(const char16_t* path) {
  if (!path) return kPlainNoFile;
  bool opened = false;
  std::vector<uint8_t> bytes = ReadWholeFile(utf8_path(path), kConfFileMax, &opened);
  if (!opened) return errno == EFBIG ? kPlainBadFile : kPlainNoFile;  // too long is damaged
  if (bytes.size() < kTagSize + 4) return kPlainBadFile;
  uint64_t n = get32(bytes.data() + kTagSize);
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

int LoadDefaultImage(const std::string& path) {
  std::memset(default_image(), 0, kImageSize);
  return generation().read_default_image(path, default_image());
}

int LoadNewConfigImage(const std::string& path) {
  std::memset(parameter_image(), 0, kImageSize);
  std::memset(formatting_image(), 0xFF, kImageSize);
  int result = generation().read_default_image(path, parameter_image());
  std::memcpy(default_image(), parameter_image(), kImageSize);
  return result;
}

}  // namespace kv::scan

using namespace kv::scan;

KV_EXPORT void ConverParamByDefault() {
  kv::guarded([&] {
    std::memcpy(parameter_image(), scanner_default_copy(), kImageSize);
    std::memset(formatting_image(), 0xFF, kImageSize);
  });
}

KV_EXPORT int32_t get_BinFileInfo(const char16_t* path, char16_t* out) {
  return kv::guarded(-1, [&]() -> int32_t {
    if (!path) return kPlainNoFile;
    char vendor[128] = {}, model[128] = {}, version[128] = {};
    int r = generation().bin_file_texts(path, vendor, model, version);
    if (r != 0) return r;
    std::string file = kv::text::to_utf8(std::u16string_view(path, kv::text::u16len(path)));
    int64_t size = kv::GetFileLength(file.c_str());
    std::string text = std::string(vendor) + " " + model + " " + version;
    // Small packages carry only a default image: name them so in file lists.
    if (size < 0 || size <= kDefaultSettingFileMax) text += " Default Setting File";
    if (out) copy_text(out, kInfoTextChars, kv::text::from_ansi(text));
    return 0;
  });
}
