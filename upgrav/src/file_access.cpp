/*
 * Turns caller paths in the system code page into UTF-8 file-system paths, then sizes, opens or
 * checks the package tag on them. upg_package_magic_ok goes through upg_open_read, so it keeps the
 * same size limit and answers -1 for files it refuses.
 */
#include "upgrav/file_access.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "firmware_package.h"
#include "platform/named_file.h"
#include "platform/text.h"
#include "upgrav/serial_link.h"

namespace kv::upg {

std::string upg_fs_path(const char* ansi_path) {
  // A null path becomes an empty string.
  if (!ansi_path) return {};
  return text::to_utf8(text::from_ansi(ansi_path));
}

int64_t upg_file_size(const char* ansi_path) {
  if (!ansi_path) return -1;
  std::error_code ec;
  auto n = std::filesystem::file_size(std::filesystem::path(upg_fs_path(ansi_path)), ec);
  // Any file-system error, such as a missing file, gives -1 instead of an exception.
  return ec ? -1 : static_cast<int64_t>(n);
}

std::FILE* upg_open_read(const char* ansi_path) {
  if (!ansi_path) return nullptr;
  return named_file::fopen_read(upg_fs_path(ansi_path).c_str(), kPackageFileMax);
}

int upg_package_magic_ok(const char* ansi_path) {
  std::FILE* f = upg_open_read(ansi_path);
  if (!f) {
    upg_log("open pkg file failed, error=%d", errno);
    return -1;
  }
  char magic[4];
  size_t n = std::fread(magic, 1, 4, f);
  // errno is kept before fclose, which may change it.
  int e = errno;
  std::fclose(f);
  if (n != 4) {
    upg_log("fread filed, error=%d", e);
    return -1;
  }
  // The tag is accepted in either of its two byte orders; any other four bytes give -2.
  return std::memcmp(magic, "GKPC", 4) == 0 || std::memcmp(magic, "CPKG", 4) == 0 ? 0 : -2;
}

}  // namespace kv::upg
