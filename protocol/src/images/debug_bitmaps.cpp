// Debug copies of converted pictures. Only the tool build writes them, and
// only into the folder named by KESTRAVON_DEBUG_DIR.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "image_convert.h"
#include "platform/no_follow.h"
#include "platform/settings.h"

namespace kv::proto {

std::string DebugBitmapDir() {
#if KV_TOOL_BUILD
  const auto dir = kv::settings::get("KESTRAVON_DEBUG_DIR");
  std::error_code ec;
  // The error_code overload turns a filesystem failure into false rather than an exception, so
  // only an existing directory is returned; otherwise the result is empty.
  if (dir && !dir->empty() && std::filesystem::is_directory(*dir, ec)) return *dir;
#endif
  return {};
}

int WriteBmp24(const char* path, uint32_t pixel_bytes, const uint8_t* rows, int32_t width,
               int32_t height) {
  // A 14-byte file header followed by a 40-byte info header; compression and resolution stay zero.
  uint8_t header[54] = {};
  // Stores v little-endian at byte at.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, pixel_bytes + 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  // Height is written as given, so a positive height marks the rows as bottom-up for readers.
  put32(22, static_cast<uint32_t>(height));
  header[26] = 1;
  header[28] = 24;
  put32(34, pixel_bytes);
  std::FILE* f = kv::no_follow::fopen_write(path, "wb");
  // Returns 1 only when the file cannot be opened; once it is open, the result is 0.
  if (!f) return 1;
  std::fwrite(header, 1, sizeof header, f);
  std::fwrite(rows, 1, pixel_bytes, f);
  std::fclose(f);
  return 0;
}

int WriteFileBytes(const char* path, const uint8_t* bytes, uint32_t n) {
  std::FILE* f = kv::no_follow::fopen_write(path, "wb");
  if (!f) return 1;
  std::fwrite(bytes, 1, n, f);
  std::fclose(f);
  return 0;
}

}  // namespace kv::proto
