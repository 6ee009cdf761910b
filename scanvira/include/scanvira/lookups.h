// Scanvira's configuration lookups: first-generation identities (hardware
// code, host text, plain firmware version) against the configuration map.
// Texts are narrow; "module" is the vendor prefix (or a hardware code) and
// "host" the module row's name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "scan/config_selection.h"

namespace kv::scanvira {

// The map's control types without "DATETIMEINPUT" (it counts as any other word).
int32_t CellControlType(std::string_view word);

// 2 for no module (or a match in a "ZEVO_2D" family, which this library
// does not serve, or no match), 3 for no version, else 0. The version text
// is used whole. `out` (optional) receives the match.
int FindConfigEntry(const char* module, const char* host, const char* version, kv::scan::MatchEntry* out);
// The letter rule, then the entry with the host and else without it: 0 and
// a new selection (`out`, optional, receives the match), 2 or 3.
int SelectConfiguration(const char* module, const char* host, const char* version,
                        kv::scan::MatchEntry* out = nullptr);
// 0 when any family has the entry, 2 when none, 3 for no version.
int FindSupportedEntry(const char* module, const char* host, const char* version);
// The model checks; `family` (optional) receives the entry's family text.
int CheckNewConfigModel(const char* module, const char* host, const char* version, std::string* family);
int CheckConfFileModel(const char* module_and_host, const char* version, std::string* family);
int CheckDownloadModel(const char* module_and_host, const char* version);
// UploadConfig's check: 17 without an identity, 2 unless the custom-ID text
// holds the hardware code, else FindSupportedEntry.
int CheckConnectedModel();
// 1 when the configuration of module and version uses the host list; the
// module "F344" always uses HOST_AD_OLD. Versions of every family count.
int32_t ModelHasFeature(const char* list_name, const char* module, const char* version);
// get_MachineInfo: 17 without an identity, 0 (the text written when `out`
// is given).
int FormatMachineInfo(char16_t* out);

}  // namespace kv::scanvira
