// The remembered default-conflict choice, config.ini in the user's data
// folder: the user's own setting, kept where every run of the user finds it
// whatever folder the program was started from.
#include <cstdio>
#include <cstring>
#include <string>

#include "map_fields.h"
#include "platform/ini.h"
#include "platform/replace_file.h"
#include "platform/user_folders.h"
#include "scan/config_map.h"

namespace kv::scan {
namespace {
constexpr const char* kConfigIni = "config.ini";
constexpr const char* kConflictKey = "conflict=";
constexpr size_t kFirstLineMax = 63;
}  // namespace

uint8_t ReadConflictChoice() {
  // Anything but a regular file at the name (a link too) counts as no file,
  // and so does one in a data folder that is not the user's alone, or one
  // another user may write: another user's choice. Read in the folder
  // checked, whatever is renamed to its name meanwhile.
  const auto folder = kv::user_folders::open_data();
  if (!folder) return 0;
  FILE* f = folder->fopen_read(kConfigIni, kv::ini::kMaxFileSize);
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
  const auto folder = kv::user_folders::make_data();
  if (!folder) return;
  char line[32];
  const int n = std::snprintf(line, sizeof line, "conflict=%u\n\r", static_cast<unsigned>(choice));
  kv::replace_file::replace_at(folder->fd(), kConfigIni, std::string_view(line, static_cast<size_t>(n)));
}

}  // namespace kv::scan
