// The selected configuration, the walk over the map's families, modules and
// versions that every lookup of either generation makes, and the texts of
// the selection.
#include <climits>
#include <cstdlib>
#include <string_view>

#include <platform/text.h>

#include "scan/config_map.h"
#include "scan/config_selection.h"
#include "scan/config_tables.h"
#include "scan/library_state.h"
#include "scan/plain_errors.h"
#include "scan/text_helpers.h"

namespace kv::scan {
namespace {

// Reads up to cap units or up to the first zero, whichever comes first, before converting.
std::string narrow(const char16_t* wide, size_t cap) {
  size_t n = 0;
  while (n < cap && wide[n]) ++n;
  return kv::text::to_ansi(std::u16string_view(wide, n));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Compares the first three characters; a shorter string is compared whole.
bool same_first_three(std::string_view a, std::string_view b) {
  return a.substr(0, 3) == b.substr(0, 3);
}

// Under the selection rule, "above" in either text switches to a three-character prefix match;
// otherwise the texts must be equal. Under the other rule, only the row's "above" allows the
// prefix match. For example, "1.0 above" matches "1.05" under both rules.
bool version_matches(VersionRule rule, const std::string& row, const std::string& key) {
  if (rule == VersionRule::kSelection) {
    if (contains(row, "above") || contains(key, "above")) return same_first_three(row, key);
    return row == key;
  }
  return (contains(row, "above") && same_first_three(row, key)) || row == key;
}

}  // namespace

std::string CutText(std::string s, size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

// Walks families until a row has an empty name, and modules and versions until a negative or
// out-of-table index. The lookup must equal "<map family> <module name>". The first matching
// version wins and, when out is non-null, fills it in; a null out just tests for a match.
bool WalkMapEntries(const std::string& lookup, const std::string& key, VersionRule rule, MatchEntry* out) {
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
        if (out) {
          out->family = CutText(family, kMatchTextMax);
          out->list_name = CutText(narrow(fam.name, 32), kMatchTextMax);
          out->module = CutText(mod_name, kMatchTextMax);
          out->version = CutText(ver_name, kMatchTextMax);
          out->family_text = CutText(narrow(ver.family, 64), kMatchTextMax);
          out->offsets = OffsetListOf(ver);
          out->code[0] = ver.code[0];
          out->code[1] = ver.code[1];
        }
        return true;
      }
    }
  }
  return false;
}

// The host, when given, is appended after a space.
std::string LookupText(const char* module, const char* host) {
  std::string s = module;
  if (host) s += std::string(" ") + host;
  return s;
}

// A third character of B or b raises the first character by one and zeroes the third and fourth
// characters. A three-character version gets a fourth character first, so "1.B" gives "2.00".
// Other versions pass through unchanged.
std::string LetterRuleVersion(const char* version) {
  // "1.B2" is looked up as "2.00".
  std::string ver = version;
  if (ver.size() >= 3 && (ver[2] == 'B' || ver[2] == 'b')) {
    if (ver.size() < 4) ver.push_back('0');
    ver[0] = static_cast<char>(ver[0] + 1);
    ver[2] = '0';
    ver[3] = '0';
  }
  return ver;
}

SelectedConfiguration SelectionOf(const MatchEntry& match) {
  SelectedConfiguration sel;
  sel.family = CutText(match.family, kSelectedTextMax);
  sel.module = CutText(match.module, kSelectedTextMax);
  sel.version = CutText(match.version, kSelectedTextMax);
  sel.offsets = match.offsets;
  return sel;
}

// Every read and write of the stored selection takes lock_.
SelectedConfiguration SelectionStore::get() const {
  std::lock_guard<std::mutex> lock(lock_);
  return selected_;
}

bool SelectionStore::selected() const {
  std::lock_guard<std::mutex> lock(lock_);
  return !selected_.family.empty();
}

// The offsets are stored together with the selection under the same lock.
void SelectionStore::store(const SelectedConfiguration& sel) {
  std::lock_guard<std::mutex> lock(lock_);
  selected_ = sel;
  offsets_ = sel.offsets;
}

void StoreSelection(const SelectedConfiguration& sel) { library_state().selection.store(sel); }

// Takes the family text of the first full-list row, up to its first comma.
std::string map_family_name() {
  std::string text = narrow(g_FullList[0].family_text, 256);
  return text.substr(0, text.find(','));
}

// Only a substring test against the custom family line; a null module is not allowed.
bool module_allowed(const char* module) {
  return module && contains(CustomFamilyLine(), module);
}

SelectedConfiguration selected_configuration() { return library_state().selection.get(); }

bool configuration_selected() { return library_state().selection.selected(); }

const int32_t* current_offset_list() { return library_state().selection.offsets(); }

namespace {

long leading_number(std::string_view text) { return std::strtol(std::string(text).c_str(), nullptr, 10); }

// v = s + 1, for numbers that strtol may have saturated.
bool is_next(long v, long s) { return s < LONG_MAX && v == s + 1; }

}  // namespace

// The rule is chosen by the third character of sv. With '9', v must be one higher in its leading
// number, have the same number with a '9', or start with '2' when sv's number is 0; for example,
// sv "1.9" and v "2.0" give kNine. With 'B', v is accepted if its number is one higher, or if it
// is also B (same first character when b_pair_by_first). With 'A', v's third character must be A
// or B. Otherwise the first characters must match. A rejected pair gives kNone.
FirmwareRule FirmwareVersionRule(std::string_view sv, std::string_view v, bool b_pair_by_first) {
  const char s3 = sv.size() > 2 ? sv[2] : 0;
  const char v3 = v.size() > 2 ? v[2] : 0;
  const long ns = leading_number(sv), nv = leading_number(v);
  const bool same_first = !sv.empty() && !v.empty() && sv[0] == v[0];
  bool ok;
  FirmwareRule rule;
  if (s3 == '9') {
    rule = FirmwareRule::kNine;
    ok = is_next(nv, ns) || (nv == ns && v3 == '9') || (ns == 0 && !v.empty() && v[0] == '2');
  } else if (s3 == 'B' || s3 == 'b') {
    rule = FirmwareRule::kLetterB;
    const bool b_pair = v3 == 'B' || v3 == 'b';
    ok = b_pair ? (!b_pair_by_first || same_first) : is_next(nv, ns);
  } else if (s3 == 'A' || s3 == 'a') {
    rule = FirmwareRule::kLetterA;
    ok = v3 == 'A' || v3 == 'a' || v3 == 'B' || v3 == 'b';
  } else {
    rule = FirmwareRule::kFirstCharacter;
    ok = same_first;
  }
  return ok ? rule : FirmwareRule::kNone;
}

// Stops at a space and gives 0xFF on any other non-hex character. A null text gives 0, and only
// the last two digits count.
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

}  // namespace kv::scan

// Returns kPlainNoScanner when no family is selected. Otherwise it writes "family module version"
// into out, limited to kInfoTextChars; a null out only reports the status.
KV_EXPORT int get_CurrentConfInfo(char16_t* out) {
  return kv::guarded(kv::scan::kPlainNoScanner, [&]() -> int {
    using namespace kv::scan;
    SelectedConfiguration sel = selected_configuration();
    if (sel.family.empty()) return kPlainNoScanner;
    if (out) {
      std::string text = sel.family + " " + sel.module + " " + sel.version;
      copy_text(out, kInfoTextChars, kv::text::from_ansi(text));
    }
    return kPlainOk;
  });
}
