// scan's configuration-file exports and its reader of default images (a
// .bin of the first 1792 image bytes, or the configuration section of a
// firmware package).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <platform/named_file.h>
#include <platform/replace_file.h>
#include <platform/text.h>

#include "firmware_package.h"
#include "scan/conf_file.h"
#include "scan/config_selection.h"
#include "scan/parameter_image.h"
#include "scan/plain_errors.h"
#include "scan/text_helpers.h"
#include "scan/trace_log.h"

namespace fs = std::filesystem;

namespace kv::scan {
namespace {

// The extracted default image of a package, left beside it as a .bin. An
// existing .bin is never replaced: equal bytes need nothing, and a file with
// other bytes is the user's and stays.
void leave_bin_beside_package(const std::string& pkg_path, const uint8_t* image) {
  std::string bin = pkg_path.substr(0, pkg_path.size() - 4) + ".bin";
  std::vector<uint8_t> bytes(image, image + kDefaultImageSize);
  bool opened = false;
  std::error_code ec;
  if (fs::exists(bin, ec)) {
    // A longer file differs without being read.
    if (ReadWholeFile(bin, kDefaultImageSize, &opened) != bytes)
      tracef("default image %s kept: it differs from the package's\r\n", bin.c_str());
    return;
  }
  // Nor is a file (or a link) that appears meanwhile.
  kv::replace_file::Replacement file(bin, kv::replace_file::Existing::Keep);
  file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  file.commit();
}

}  // namespace

int ReadDefaultImageFile(const std::string& path, uint8_t* out) {
  if (!out) return kPlainNoFile;
  if (!EndsWithNoCase(path, ".pkg")) {
    // Its first 1792 bytes are read, whatever follows them.
    std::FILE* f = kv::named_file::fopen_read(path.c_str(), kv::named_file::kAnySize);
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

}  // namespace kv::scan

using namespace kv::scan;

namespace {

const char* or_null(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

void write_info(char16_t* out, const std::string& text) {
  copy_text(out, kInfoTextChars, kv::text::from_ansi(text));
}

}  // namespace

KV_EXPORT int32_t SaveConfigFileAs(const char16_t* path) {
  return kv::guarded(kv::scan::kPlainCreateFailed, [&]() -> int32_t {
    SelectedConfiguration sel = selected_configuration();
    if (sel.family.empty()) return kPlainMismatch;
    if (!path) return kPlainCreateFailed;
    std::string header = sel.family + " " + sel.module + "|" + sel.version + "|" + GetConfigCodeTxt();
    return WriteConfFile(path, header);
  });
}

KV_EXPORT int32_t OpenConfFile(const char16_t* path) {
  return kv::guarded(kv::scan::kPlainNoFile, [&]() -> int32_t {
    if (!path) return kPlainNoFile;
    std::string file = kv::text::to_utf8(std::u16string_view(path, kv::text::u16len(path)));
    if (!EndsWithNoCase(file, ".conf")) return kPlainBadFile;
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
  });
}

KV_EXPORT int32_t NewConfig(const char16_t* module, const char16_t* host, const char16_t* version,
                            const char16_t* folder) {
  return kv::guarded(kv::scan::kPlainNoFile, [&]() -> int32_t {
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
  });
}

KV_EXPORT int32_t get_ConfFileInfo(const char16_t* path, char16_t* out) {
  return kv::guarded(kv::scan::kPlainNoFile, [&]() -> int32_t {
    if (!path) return kPlainNoFile;
    ConfHeader header;
    int r = ReadConfHeader(path, &header);
    if (r != 0) return r;
    if (out) write_info(out, header.first + " " + header.version + " " + header.code);
    return 0;
  });
}
