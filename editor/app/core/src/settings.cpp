// config.ini.
#include "editor_core/settings.h"

#include <cstdio>
#include <cstring>

#include "platform/little_endian.h"
#include "platform/named_file.h"
#include "platform/replace_file.h"

namespace kv::editor {

namespace {

using kv::little_endian::get32;
using kv::little_endian::put32;

constexpr size_t kLabelOffset = 276;
constexpr size_t kLabelSize = 64;

}  // namespace

std::array<uint8_t, kSettingsSize> EncodeSettings(const EditorSettings& s) {
  std::array<uint8_t, kSettingsSize> out{};
  std::memcpy(out.data(), kSettingsHeader, sizeof kSettingsHeader - 1);
  put32(&out[256], s.live_input);
  put32(&out[260], s.com_port);
  put32(&out[264], s.baud);
  put32(&out[268], s.symbology_id);
  put32(&out[272], s.code_id);
  // The label keeps a terminator inside its 64 bytes.
  std::memcpy(&out[kLabelOffset], s.code_label.data(), std::min(s.code_label.size(), kLabelSize - 1));
  put32(&out[340], s.timeout_ms);
  return out;
}

std::optional<EditorSettings> DecodeSettings(const uint8_t* data, size_t size) {
  if (!data || size != kSettingsSize) return std::nullopt;
  // The header text and its terminator; the padding after it is not looked at.
  if (std::memcmp(data, kSettingsHeader, sizeof kSettingsHeader) != 0) return std::nullopt;
  EditorSettings s;
  s.live_input = get32(data + 256);
  s.com_port = get32(data + 260);
  s.baud = get32(data + 264);
  s.symbology_id = get32(data + 268);
  s.code_id = get32(data + 272);
  const char* label = reinterpret_cast<const char*>(data + kLabelOffset);
  s.code_label.assign(label, strnlen(label, kLabelSize));
  s.timeout_ms = get32(data + 340);
  return s;
}

EditorSettings LoadEditorSettings(const std::string& dir) {
  // A record of another length is none: a longer file is not even read.
  std::FILE* f = kv::named_file::fopen_read((dir + "/" + kSettingsFile).c_str(), kSettingsSize);
  if (!f) return {};
  uint8_t bytes[kSettingsSize + 1];  // one more tells a file that grew meanwhile
  const size_t n = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  return DecodeSettings(bytes, n).value_or(EditorSettings{});
}

bool SaveEditorSettings(const std::string& dir, const EditorSettings& s) {
  const auto bytes = EncodeSettings(s);
  return kv::replace_file::replace(dir + "/" + kSettingsFile,
                                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kv::editor
