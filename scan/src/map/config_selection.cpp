// Finding the map entry of a scanner or file, selecting it, and the model
// checks that guard transfers.
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include <platform/text.h>

#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/text_helpers.h"

namespace kv::scan {
namespace {

std::mutex g_selection_lock;
SelectedConfiguration g_selected;
std::atomic<const int32_t*> g_offsets{nullptr};

// Narrow texts of the match entry and the selected configuration are cut to
// their fields: 63 bytes and 47 bytes.
constexpr size_t kMatchTextMax = 63;
constexpr size_t kSelectedTextMax = 47;

std::string narrow(const char16_t* wide, size_t cap) {
  size_t n = 0;
  while (n < cap && wide[n]) ++n;
  return kv::text::to_ansi(std::u16string_view(wide, n));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool same_first_three(std::string_view a, std::string_view b) {
  return a.substr(0, 3) == b.substr(0, 3);
}

std::vector<std::string> split_dash(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dash = text.find('-', start);
    parts.emplace_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return parts;
}

// Version key for the selection: the third dash-separated part, else the whole text.
std::string selection_key(std::string_view version) {
  auto parts = split_dash(version);
  return parts.size() >= 3 ? parts[2] : std::string(version);
}

// Version key for the checks: the text after the last "-".
std::string check_key(std::string_view version) {
  size_t dash = version.rfind('-');
  return std::string(dash == std::string_view::npos ? version : version.substr(dash + 1));
}

std::string cut(std::string s, size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

enum class VersionRule { kSelection, kSupported };

bool version_matches(VersionRule rule, const std::string& row, const std::string& key) {
  if (rule == VersionRule::kSelection) {
    if (contains(row, "above") || contains(key, "above")) return same_first_three(row, key);
    return row == key;
  }
  return (contains(row, "above") && same_first_three(row, key)) || row == key;
}

// Walks families, modules and versions; calls `on_match` for the first
// version that matches the lookup text and key. False when nothing matched.
template <typename Fn>
bool walk_entries(const std::string& lookup, const std::string& key, VersionRule rule, Fn on_match) {
  const std::string family = map_family_name();
  for (int f = 0; f < kFullListRows && g_FullList[f].name[0]; ++f) {
    const FullListRow& fam = g_FullList[f];
    for (int m = 0; m < 64 && fam.modules[m] >= 0; ++m) {
      if (fam.modules[m] >= kModuleRows) break;
      const ModuleRow& mod = g_ZevoModuelList[fam.modules[m]];
      std::string mod_name = narrow(mod.name, 256);
      if (lookup != family + " " + mod_name) continue;
      for (int v = 0; v < 64 && mod.versions[v] >= 0; ++v) {
        if (mod.versions[v] >= kVersionRows) break;
        const VersionRow& ver = g_VerList[mod.versions[v]];
        std::string ver_name = narrow(ver.name, 256);
        if (!version_matches(rule, ver_name, key)) continue;
        on_match(fam, mod_name, ver, ver_name);
        return true;
      }
    }
  }
  return false;
}

std::string lookup_text(const char* module, const char* host) {
  std::string s = module;
  if (host) s += std::string(" ") + host;
  return s;
}

}  // namespace

std::string map_family_name() {
  std::string text = narrow(g_FullList[0].family_text, 256);
  return text.substr(0, text.find(','));
}

bool module_allowed(const char* module) {
  return module && contains(CustomFamilyLine(), module);
}

SelectedConfiguration selected_configuration() {
  std::lock_guard<std::mutex> lock(g_selection_lock);
  return g_selected;
}

bool configuration_selected() {
  std::lock_guard<std::mutex> lock(g_selection_lock);
  return !g_selected.family.empty();
}

const int32_t* current_offset_list() { return g_offsets.load(); }

void clear_selection_for_tests() {
  std::lock_guard<std::mutex> lock(g_selection_lock);
  g_selected = SelectedConfiguration{};
  g_offsets = nullptr;
}

int FindConfigEntry(const char* module, const char* host, const char* version, MatchEntry* out) {
  if (!module) return kPlainMismatch;
  if (!version) return kPlainVersion;
  int result = kPlainMismatch;
  walk_entries(lookup_text(module, host), selection_key(version), VersionRule::kSelection,
               [&](const FullListRow& fam, const std::string& mod_name, const VersionRow& ver,
                   const std::string& ver_name) {
                 std::string family_text = narrow(ver.family, 64);
                 if (out) {
                   out->family = cut(map_family_name(), kMatchTextMax);
                   out->list_name = cut(narrow(fam.name, 32), kMatchTextMax);
                   out->module = cut(mod_name, kMatchTextMax);
                   out->version = cut(ver_name, kMatchTextMax);
                   out->family_text = cut(family_text, kMatchTextMax);
                   out->offsets = OffsetListOf(ver);
                   out->code[0] = ver.code[0];
                   out->code[1] = ver.code[1];
                 }
                 result = contains(family_text, "ZEVO_2D") ? kPlainOk : kPlainMismatch;
               });
  return result;
}

uint8_t ParseHexByte(const char* text) {
  unsigned value = 0;
  for (const char* p = text; p && *p; ++p) {
    char c = *p;
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c == ' ') break;
    else return 0xFF;
    value = ((value << 4) | static_cast<unsigned>(digit)) & 0xFF;
  }
  return static_cast<uint8_t>(value);
}

int SelectConfiguration(const char* module, const char* host, const char* version,
                        const char* code_text) {
  if (!module) return kPlainMismatch;
  if (!version) return kPlainVersion;
  // Letter rule: "1.B2" is looked up as "2.00".
  std::string ver = version;
  if (ver.size() >= 3 && (ver[2] == 'B' || ver[2] == 'b')) {
    if (ver.size() < 4) ver.push_back('0');
    ver[0] = static_cast<char>(ver[0] + 1);
    ver[2] = '0';
    ver[3] = '0';
  }
  MatchEntry match;
  if (FindConfigEntry(module, host, ver.c_str(), &match) != kPlainOk &&
      (!host || FindConfigEntry(module, nullptr, ver.c_str(), &match) != kPlainOk))
    return kPlainMismatch;

  SelectedConfiguration sel;
  sel.family = cut(match.family, kSelectedTextMax);
  sel.module = cut(match.module, kSelectedTextMax);
  sel.version = cut(match.version, kSelectedTextMax);
  sel.offsets = match.offsets;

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
  {
    std::lock_guard<std::mutex> lock(g_selection_lock);
    g_selected = sel;
    g_offsets = sel.offsets;
  }
  return kPlainOk;
}

int FindSupportedEntry(const char* module, const char* host, const char* version) {
  if (!module) return kPlainMismatch;
  if (!version) return kPlainVersion;
  bool found = walk_entries(lookup_text(module, host), check_key(version), VersionRule::kSupported,
                            [](const FullListRow&, const std::string&, const VersionRow&, const std::string&) {});
  return found ? kPlainOk : kPlainMismatch;
}

namespace {

// True when the scanner's host and version select the HOST_AD_OLD host list.
bool scanner_on_old_host_list(const ScannerIdentity& s) {
  return ModelHasFeature("HOST_AD_OLD", s.host, check_key(s.version).c_str()) == 1;
}

long leading_number(std::string_view text) { return std::strtol(std::string(text).c_str(), nullptr, 10); }

// v = s + 1, for numbers that strtol may have saturated.
bool is_next(long v, long s) { return s < LONG_MAX && v == s + 1; }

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
  std::string sv = check_key(s.version);
  std::string v = check_key(version);
  char s3 = sv.size() > 2 ? sv[2] : 0;
  char v3 = v.size() > 2 ? v[2] : 0;
  long ns = leading_number(sv), nv = leading_number(v);
  bool same_first = !sv.empty() && !v.empty() && sv[0] == v[0];
  bool ok;
  if (s3 == '9') {
    ok = is_next(nv, ns) || (nv == ns && v3 == '9') || (ns == 0 && !v.empty() && v[0] == '2');
  } else if (s3 == 'B' || s3 == 'b') {
    ok = (v3 == 'B' || v3 == 'b') ? same_first : is_next(nv, ns);
  } else if (s3 == 'A' || s3 == 'a') {
    ok = v3 == 'A' || v3 == 'a' || v3 == 'B' || v3 == 'b';
  } else {
    ok = same_first;
  }
  return ok ? kPlainOk : kPlainMismatch;
}

}  // namespace kv::scan

KV_EXPORT int get_CurrentConfInfo(char16_t* out) {
  using namespace kv::scan;
  SelectedConfiguration sel = selected_configuration();
  if (sel.family.empty()) return kPlainNoScanner;
  if (out) {
    std::string text = sel.family + " " + sel.module + " " + sel.version;
    copy_text(out, kInfoTextChars, kv::text::from_ansi(text));
  }
  return kPlainOk;
}
