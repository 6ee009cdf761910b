// The remembered default-conflict choice in ./config.ini.
#include <cstdio>
#include <cstring>

#include "map_fields.h"
#include "platform/ini.h"
#include "platform/no_follow.h"
#include "scan/config_map.h"

namespace kv::scan {
namespace {
constexpr const char* kConfigIni = "./config.ini";
constexpr const char* kConflictKey = "conflict=";
constexpr size_t kFirstLineMax = 63;
}  // namespace

uint8_t ReadConflictChoice() {
  // Read as it is written: a link, or a file of another user or with
  // another name, planted in a shared folder counts as no file.
  FILE* f = kv::no_follow::fopen_read(kConfigIni, kv::ini::kMaxFileSize);
  if (f == nullptr) return 0;
  char line[kFirstLineMax + 1] = {};
  bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got || std::strstr(line, kConflictKey) == nullptr) return 0;
  // The number starts right after a "conflict=" at the start of the line.
  size_t len = std::strlen(line);
  size_t key_len = std::strlen(kConflictKey);
  if (len <= key_len) return 0;
  return static_cast<uint8_t>(parse_decimal(line + key_len));
}

void WriteConflictChoice(uint8_t choice) {
  FILE* f = kv::no_follow::fopen_write(kConfigIni, "wb");
  if (f == nullptr) return;
  std::fprintf(f, "conflict=%u\n\r", static_cast<unsigned>(choice));
  std::fclose(f);
}

}  // namespace kv::scan
