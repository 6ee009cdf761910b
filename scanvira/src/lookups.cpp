// First-generation lookups over the configuration map: the engine's walk with
// whole version texts, first-generation families only for selection, and the
// model checks against the identity of a first-generation scanner.
#include "scanvira/lookups.h"

#include <string>

#include "platform/text.h"
#include "scan/config_map.h"
#include "scan/config_tables.h"
#include "scan/plain_errors.h"
#include "scan/text_helpers.h"
#include "scanvira/connection.h"

namespace kv::scanvira {

namespace {

using kv::scan::MatchEntry;
using kv::scan::VersionRule;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// The match is exact and case-sensitive; any other word, including an empty one, gives
// kControlOther.
int32_t CellControlType(std::string_view word) {
  if (word == "COMBOX") return kv::scan::kControlCombox;
  if (word == "TEXTINPUT") return kv::scan::kControlTextInput;
  if (word == "NUMINPUT") return kv::scan::kControlNumInput;
  if (word == "NUMTEXTINPUT") return kv::scan::kControlNumTextInput;
  if (word == "IPINPUT") return kv::scan::kControlIpInput;
  if (word == "DATEINPUT") return kv::scan::kControlDateInput;
  if (word == "TIMEINPUT") return kv::scan::kControlTimeInput;
  return kv::scan::kControlOther;
}

// A null module reports a mismatch and a null version a version error, before any walk is made.
int FindConfigEntry(const char* module, const char* host, const char* version, MatchEntry* out) {
  if (!module) return kv::scan::kPlainMismatch;
  if (!version) return kv::scan::kPlainVersion;
  MatchEntry match;
  if (!kv::scan::WalkMapEntries(kv::scan::LookupText(module, host), version, VersionRule::kSelection, &match))
    return kv::scan::kPlainMismatch;
  // The entry is written out before the family check, so a caller also sees it when a
  // second-generation family turns the result into a mismatch.
  if (out) *out = match;
  // Second-generation families are scan's.
  return contains(match.family_text, "ZEVO_2D") ? kv::scan::kPlainMismatch : kv::scan::kPlainOk;
}

int SelectConfiguration(const char* module, const char* host, const char* version, MatchEntry* out) {
  if (!module) return kv::scan::kPlainMismatch;
  if (!version) return kv::scan::kPlainVersion;
  // The version is rewritten by the letter rule once, and both attempts below use the rewritten
  // text.
  const std::string ver = kv::scan::LetterRuleVersion(version);
  MatchEntry match;
  // Module and host are tried first; the module alone is tried only when a host was given, so with
  // a null host the first failure is final.
  if (kv::scanvira::FindConfigEntry(module, host, ver.c_str(), &match) != kv::scan::kPlainOk &&
      (!host || kv::scanvira::FindConfigEntry(module, nullptr, ver.c_str(), &match) != kv::scan::kPlainOk))
    return kv::scan::kPlainMismatch;
  // No configuration codes: the selection's code stays {0, 0}.
  kv::scan::StoreSelection(kv::scan::SelectionOf(match));
  if (out) *out = match;
  return kv::scan::kPlainOk;
}

int FindSupportedEntry(const char* module, const char* host, const char* version) {
  if (!module) return kv::scan::kPlainMismatch;
  if (!version) return kv::scan::kPlainVersion;
  // The supported rule is walked without an entry and without the second-generation filter that
  // FindConfigEntry applies.
  return kv::scan::WalkMapEntries(kv::scan::LookupText(module, host), version, VersionRule::kSupported, nullptr)
             ? kv::scan::kPlainOk
             : kv::scan::kPlainMismatch;
}

namespace {

// The entry's family text, for a configuration whose vendor prefix the
// custom-ID text holds.
int allowed_entry(const char* module, const char* host, const char* version, std::string* family) {
  MatchEntry match;
  const int r = kv::scanvira::FindConfigEntry(module, host, version, &match);
  if (r != kv::scan::kPlainOk) return r;
  // The entry's family must appear somewhere inside the custom-ID text, otherwise the match is
  // refused.
  if (!contains(CustomIdText(), match.family)) return kv::scan::kPlainMismatch;
  if (family) *family = match.family_text;
  return kv::scan::kPlainOk;
}

}  // namespace

int CheckNewConfigModel(const char* module, const char* host, const char* version, std::string* family) {
  // Unlike CheckConfFileModel, which passes its combined text as the module with no host, this
  // check needs all three texts.
  if (!module || !host || !version) return kv::scan::kPlainMismatch;
  return allowed_entry(module, host, version, family);
}

int CheckConfFileModel(const char* module_and_host, const char* version, std::string* family) {
  return allowed_entry(module_and_host, nullptr, version, family);
}

int CheckDownloadModel(const char* module_and_host, const char* version) {
  const std::string hardware = HardwareCode();
  if (hardware.empty()) return kv::scan::kPlainNoScanner;
  if (!module_and_host || !version) return kv::scan::kPlainMismatch;
  // Example: hardware "F344" with host text "H1" expects exactly "F344 H1"; on a HOST_AD_OLD
  // scanner it expects just "F344".
  std::string expected = hardware;
  if (!ConnectedUses("HOST_AD_OLD")) expected += " " + HostText();
  if (expected != module_and_host) return kv::scan::kPlainMismatch;
  // Only the first three characters are compared, so "1.23" and "1.2b" agree; a shorter text is
  // compared as it is.
  if (std::string(version).substr(0, 3) != FirmwareVersion().substr(0, 3)) return kv::scan::kPlainMismatch;
  if (!contains(CustomIdText(), hardware)) return kv::scan::kPlainMismatch;
  return kv::scan::kPlainOk;
}

// The same presence and custom-ID checks as a download, then a supported-entry walk with the
// connected scanner's own hardware, host and firmware texts.
int CheckConnectedModel() {
  const std::string hardware = HardwareCode();
  if (hardware.empty()) return kv::scan::kPlainNoScanner;
  if (!contains(CustomIdText(), hardware)) return kv::scan::kPlainMismatch;
  const std::string host = HostText();
  // The host is left out for a HOST_AD_OLD scanner, matching how its lookup texts carry no host.
  return FindSupportedEntry(hardware.c_str(), ConnectedUses("HOST_AD_OLD") ? nullptr : host.c_str(),
                            FirmwareVersion().c_str());
}

int32_t ModelHasFeature(const char* list_name, const char* module, const char* version) {
  if (!list_name || !module || !version) return 0;
  // "F344" always counts as a HOST_AD_OLD model, whatever its version.
  if (std::string(module) == "F344" && std::string(list_name) == "HOST_AD_OLD") return 1;
  return kv::scan::ModelUsesHostList(list_name, module, version, nullptr);
}

// A null output only checks that a scanner is present. Example: "F344 1.05" on a HOST_AD_OLD
// scanner, or "F344 H1 1.05" otherwise, cut to kInfoTextChars.
int FormatMachineInfo(char16_t* out) {
  const std::string hardware = HardwareCode();
  if (hardware.empty()) return kv::scan::kPlainNoScanner;
  if (!out) return kv::scan::kPlainOk;
  std::string info = hardware + " ";
  if (!ConnectedUses("HOST_AD_OLD")) info += HostText() + " ";
  info += FirmwareVersion();
  kv::scan::copy_text(out, kInfoTextChars, text::from_ansi(info));
  return kv::scan::kPlainOk;
}

}  // namespace kv::scanvira
