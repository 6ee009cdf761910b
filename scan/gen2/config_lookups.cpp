// scan's configuration lookups: the map entry of a second-generation
// scanner or file, its selection with the configuration code, and the model
// checks that guard transfers. The walk itself is the core's.
#include <cstring>
#include <string_view>
#include <vector>

#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/text_helpers.h"

namespace kv::scan {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Version key for the selection: the third dash-separated part, else the whole text.
std::string selection_key(std::string_view version) {
  auto parts = split_at(version, '-');
  return parts.size() >= 3 ? parts[2] : std::string(version);
}

// Version key for the checks: the text after the last "-".
std::string check_key(std::string_view version) {
  size_t dash = version.rfind('-');
  return std::string(dash == std::string_view::npos ? version : version.substr(dash + 1));
}

}  // namespace

int FindConfigEntry(const char* module, const char* host, const char* version, MatchEntry* out) {
  if (!module) return kPlainMismatch;
  if (!version) return kPlainVersion;
  MatchEntry match;
  if (!WalkMapEntries(LookupText(module, host), selection_key(version), VersionRule::kSelection, &match))
    return kPlainMismatch;
  if (out) *out = match;
  return contains(match.family_text, "ZEVO_2D") ? kPlainOk : kPlainMismatch;
}

int SelectConfiguration(const char* module, const char* host, const char* version,
                        const char* code_text) {
  if (!module) return kPlainMismatch;
  if (!version) return kPlainVersion;
  std::string ver = LetterRuleVersion(version);
  MatchEntry match;
  if (FindConfigEntry(module, host, ver.c_str(), &match) != kPlainOk &&
      (!host || FindConfigEntry(module, nullptr, ver.c_str(), &match) != kPlainOk))
    return kPlainMismatch;

  SelectedConfiguration sel = SelectionOf(match);

  // Configuration code: the caller's code text (two hex digits, a separator,
  // two hex digits) when it starts at 0xA0 or more, else the scanner's, else
  // the map's. The caller's text is read, never changed, and only as far as it goes.
  bool from_text = false;
  if (code_text) {
    std::string text = code_text;
    uint8_t v = ParseHexByte(text.substr(0, 2).c_str());
    if (v >= 0xA0) {
      sel.code[0] = static_cast<uint8_t>(v - 0xA0);
      sel.code[1] = ParseHexByte(text.size() > 3 ? text.c_str() + 3 : "");
      from_text = true;
    }
  }
  if (!from_text) {
    ScannerIdentity id = scanner_identity();
    if (id.code[1] != 0) {
      sel.code[0] = id.code[0], sel.code[1] = id.code[1];
    } else if (match.code[1] != 0) {
      sel.code[0] = match.code[0], sel.code[1] = match.code[1];
    }
  }
  StoreSelection(sel);
  return kPlainOk;
}

int FindSupportedEntry(const char* module, const char* host, const char* version) {
  if (!module) return kPlainMismatch;
  if (!version) return kPlainVersion;
  return WalkMapEntries(LookupText(module, host), check_key(version), VersionRule::kSupported, nullptr)
             ? kPlainOk
             : kPlainMismatch;
}

namespace {

// True when the scanner's host and version select the HOST_AD_OLD host list.
bool scanner_on_old_host_list(const ScannerIdentity& s) {
  return ModelHasFeature("HOST_AD_OLD", s.host, check_key(s.version).c_str()) == 1;
}

}  // namespace

int CheckConnectedModel() {
  ScannerIdentity s = scanner_identity();
  if (!s.module[0]) return kPlainNoScanner;
  if (!module_allowed(s.module)) return kPlainMismatch;
  if (scanner_on_old_host_list(s)) return FindSupportedEntry(s.module, nullptr, s.version);
  return FindSupportedEntry(s.module, s.host, s.version);
}

int CheckDownloadModel(const char* module, const char* version) {
  ScannerIdentity s = scanner_identity();
  if (!s.module[0]) return kPlainNoScanner;
  if (!module || !version) return kPlainMismatch;
  std::string expected = s.module;
  if (!scanner_on_old_host_list(s)) expected += std::string(" ") + s.host;
  if (expected != module) return kPlainMismatch;
  if (std::string_view(version).substr(0, 3) != std::string_view(check_key(s.version)).substr(0, 3))
    return kPlainMismatch;
  if (!module_allowed(s.module)) return kPlainMismatch;
  return kPlainOk;
}

int CheckConfFileModel(const char* module, const char* version, std::string* default_image) {
  MatchEntry match;
  int r = FindConfigEntry(module, nullptr, version, &match);
  if (r != kPlainOk) return r;
  if (!contains(CustomFamilyLine(), match.family)) return kPlainMismatch;
  if (default_image) *default_image = match.family_text;
  return kPlainOk;
}

int CheckNewConfigModel(const char* module, const char* host, const char* version,
                        std::string* default_image) {
  if (!module || !host || !version) return kPlainMismatch;
  MatchEntry match;
  int r = FindConfigEntry(module, host, version, &match);
  if (r != kPlainOk) return r;
  if (!module_allowed(module)) return kPlainMismatch;
  if (default_image) *default_image = match.family_text;
  return kPlainOk;
}

int IsFirmwareCompatible(const char* module, const char* host, const char* version) {
  if (!module || !host || !version) return kPlainMismatch;
  if (!module_allowed(module)) return kPlainMismatch;
  ScannerIdentity s = scanner_identity();
  if (scanner_on_old_host_list(s)) {
    // The scanner's module text then holds "module host".
    std::string_view sm = s.module;
    size_t from = std::strlen(module) + 1;
    if (from > sm.size() || sm.substr(from) != host) return kPlainMismatch;
  } else if (std::string_view(host) != s.host) {
    return kPlainMismatch;
  }
  // The rule compares version numbers such as 1.95 (the text after the last "-").
  return FirmwareVersionRule(check_key(s.version), check_key(version), true) == FirmwareRule::kNone ? kPlainMismatch
                                                                                                     : kPlainOk;
}

}  // namespace kv::scan
