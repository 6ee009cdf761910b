// The editor's settings record (config.ini, 344 bytes) in the editor's
// folder; the company setting (cfg.ini) is in editor_company/company.h.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "editor_company/company.h"

namespace kv::editor {

constexpr size_t kSettingsSize = 344;
constexpr char kSettingsHeader[] = "ZEVO Edit Script Editor Setting Version0.1";
constexpr char kSettingsFile[] = "config.ini";
constexpr int32_t kSymbologyNone = 1097;  // the "None" radio button

// The record, field by field; little-endian int32 on disk.
struct EditorSettings {
  int32_t live_input = 0;      // offset 256
  int32_t com_port = 0;        // 260
  int32_t baud = 0;            // 264
  int32_t symbology_id = kSymbologyNone;  // 268, a radio-button id of dialog 132
  int32_t code_id = 0;         // 272
  std::string code_label = "None";  // 276, char[64]
  int32_t timeout_ms = 500;    // 340
};

std::array<uint8_t, kSettingsSize> EncodeSettings(const EditorSettings& s);
// Only a record of exactly 344 bytes whose first 256 bytes hold the header
// text is read; anything else gives nullopt (the caller keeps the defaults).
std::optional<EditorSettings> DecodeSettings(const uint8_t* data, size_t size);
// The settings of <dir>/config.ini, or the defaults.
EditorSettings LoadEditorSettings(const std::string& dir);
// Writes the whole record to <dir>/config.ini (created or replaced).
bool SaveEditorSettings(const std::string& dir, const EditorSettings& s);

}  // namespace kv::editor
