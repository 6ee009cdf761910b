// Selecting the configuration of a family, module and version from the
// configuration map, the model checks that guard uploads, downloads, opening
// files and new configurations, and the two information texts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <platform/export.h>

namespace kv::scan {

// The selected configuration; an empty family name means none is selected.
struct SelectedConfiguration {
  std::string family;   // at most 47 bytes
  std::string module;   // ModuleRow name
  std::string version;  // VersionRow name
  uint8_t code[2] = {};
  const int32_t* offsets = nullptr;  // CurrentOffsetList (1024 entries) or nullptr
};

// The selected configuration of the library state in force
// (library_state.h): a copy of it, whether there is one, and the offset list
// through which parameter indices become image offsets (nullptr while
// nothing is selected).
SelectedConfiguration selected_configuration();
bool configuration_selected();
const int32_t* current_offset_list();

// Result of FindConfigEntry. Texts are narrow (system code page), at most 63 bytes.
struct MatchEntry {
  std::string family;       // the map's family name
  std::string list_name;    // FullListRow name
  std::string module;       // ModuleRow name
  std::string version;      // VersionRow name
  std::string family_text;  // VersionRow family (default-image file name)
  const int32_t* offsets = nullptr;
  uint8_t code[2] = {};
};

// ---- core: the walk and the selection's storage --------------------------------------
// Narrow texts of a match entry and of the selected configuration are cut to
// their fields: 63 bytes and 47 bytes.
inline constexpr size_t kMatchTextMax = 63;
inline constexpr size_t kSelectedTextMax = 47;
std::string CutText(std::string s, size_t max);

// How a version row's name matches the wanted version: kSelection takes the
// first three characters when either text holds "above", else equality;
// kSupported takes equality, or the first three when the row holds "above".
enum class VersionRule { kSelection, kSupported };
// Walks families, modules and versions: the first version row of a module
// whose "<vendor prefix> <module name>" equals `lookup` and whose name
// matches `key`. Fills `out` (optional) from it; false when none matches.
bool WalkMapEntries(const std::string& lookup, const std::string& key, VersionRule rule, MatchEntry* out);
// "module host", or the module alone without a host.
std::string LookupText(const char* module, const char* host);
// The letter rule: a version whose third character is "B" or "b" counts as
// the next number with "00" ("1.B3" -> "2.00").
std::string LetterRuleVersion(const char* version);
// The selection a match makes (without a configuration code).
SelectedConfiguration SelectionOf(const MatchEntry& match);
void StoreSelection(const SelectedConfiguration& sel);

// The map's family name: family_text of the first FullListRow up to its first comma.
std::string map_family_name();
// True when `module` occurs in the map's allowed-model text (CustomFamilyLine).
bool module_allowed(const char* module);

// Which version rule lets a firmware version over a scanner's version (both
// plain, such as "1.95"): the scanner version's third character picks the
// rule. kFirstCharacter is the rule of any other third character. With "B"
// on both sides, `b_pair_by_first` makes the first characters decide;
// otherwise such a pair passes.
enum class FirmwareRule { kNone, kLetterB, kLetterA, kNine, kFirstCharacter };
FirmwareRule FirmwareVersionRule(std::string_view scanner, std::string_view file, bool b_pair_by_first);

// ---- scan's builds (second-generation layer) ------------------------------------------
// 0 when a 2D entry ("ZEVO_2D") matches; 2 when the entry found is not 2D,
// nothing matches or module is null; 3 for a null version. `out` (optional)
// is filled whenever an entry matches.
int FindConfigEntry(const char* module, const char* host, const char* version, MatchEntry* out);
// 0 and a new selected configuration, or 2 / 3 with the old one kept.
// `code_text` ("A1.05", as GetConfigCodeTxt writes it) is read, never changed.
int SelectConfiguration(const char* module, const char* host, const char* version,
                        const char* code_text);
// 0 when the map has a matching entry of any family, else 2 (3 for a null version).
int FindSupportedEntry(const char* module, const char* host, const char* version);
// Model checks; `default_image` (optional) receives the matched family text.
int CheckConnectedModel();
int CheckDownloadModel(const char* module, const char* version);
int CheckConfFileModel(const char* module, const char* version, std::string* default_image);
int CheckNewConfigModel(const char* module, const char* host, const char* version,
                        std::string* default_image);
// The firmware version rule against the connected scanner's identity: 0 or 2.
int IsFirmwareCompatible(const char* module, const char* host, const char* version);
// The byte value of the hexadecimal digits of `text` (core; see config_selection.cpp).
uint8_t ParseHexByte(const char* text);

}  // namespace kv::scan

// Output buffers of these exports have no size argument: they must hold
// kInfoTextChars UTF-16 units. The texts are built from fields of at most 47
// bytes each and are cut to fit; nothing is written past that size.
constexpr int kInfoTextChars = 256;

namespace kv::scan {
// scan's build of get_MachineInfo's text (second-generation layer).
int FormatMachineInfo(char16_t* out);
}  // namespace kv::scan

// "module host firmware" of the connected scanner. 17 no identity; 0 for a
// null buffer; else 0, 2 (version text without three parts), 35 (host board
// firmware A334 1.00.00 to 1.00.03) or 17 (host link lost); every result but
// 0 closes the connection.
KV_EXPORT int get_MachineInfo(char16_t* out);
// "family module version" of the selected configuration; 17 when none.
KV_EXPORT int get_CurrentConfInfo(char16_t* out);
