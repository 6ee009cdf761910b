// Line parsers of the tab, tree, version, module, family, offset, host and
// barcode sections. Each builds its row aside and stores it only when every
// field fits, so a refused line writes nothing.
#include <cstring>
#include <string>
#include <string_view>

#include "engine_state.h"
#include "map_fields.h"
#include "scan/config_map.h"
#include "scan/generation.h"

namespace kv::scan {
namespace {

// The same base as the cell ids, so tab lists name cells by their ids.
constexpr int kCellIdBase = 1000;
constexpr int kListEntries = 64;  // tab cells, module versions, family modules

// Keys of a list up to "end" (or the line end), from field `from` on.
std::vector<std::string_view> keys_until_end(const std::vector<std::string_view>& f, size_t from) {
  std::vector<std::string_view> keys;
  for (size_t i = from; i < f.size() && f[i] != "end"; ++i) keys.push_back(f[i]);
  return keys;
}

// Row numbers of keys, -1 after the last. False when a key points outside a
// table of `rows` rows or the list (with its end mark) exceeds 64 entries.
bool row_list(const std::vector<std::string_view>& keys, int rows, int32_t* out, const char** why) {
  // The -1 mark takes a slot, so a list holds at most 63 keys.
  if (keys.size() + 1 > static_cast<size_t>(kListEntries)) {
    *why = "more than 63 entries in a list";
    return false;
  }
  size_t n = 0;
  for (std::string_view k : keys) {
    int32_t idx = LookupNameIndex(k);
    if (idx < 0 || idx >= rows) {
      *why = "list entry names no row of its table";
      return false;
    }
    out[n++] = idx;
  }
  out[n] = -1;
  return true;
}

}  // namespace

// Always returns 0, whether the tab is stored or refused.
int ParseTabLine(const char* line, int row) {
  if (row < 0 || row >= kConfTabRows) {
    refuse_current_line("more than 256 tabs");
    return 0;
  }
  auto f = split_fields(line);
  std::string_view key = f.size() > 0 ? f[0] : std::string_view();
  std::string_view name = f.size() > 1 ? f[1] : std::string_view();
  auto cells = keys_until_end(f, 2);
  ConfTab tab{};
  // A tab holds up to 64 cells with no end mark, and unused slots stay 0 from tab{}.
  if (cells.size() > static_cast<size_t>(kListEntries)) {
    refuse_current_line("more than 64 cells on a tab");
    return 0;
  }
  if (!put_text(tab.name, 64, name)) {
    refuse_current_line("tab name longer than 63 characters");
    return 0;
  }
  AddNameIndex(key, row);
  tab.index = row;
  for (size_t i = 0; i < cells.size(); ++i)
    tab.cells[i] = cells[i] == "none" ? 0 : LookupNameIndex(cells[i]) + kCellIdBase;
  g_aConfTabList[row] = tab;
  return 0;
}

int ParseTreeLine(int tree, const char* line, int row) {
  if (tree < 0 || tree >= kTreeCount) {
    refuse_current_line("more than 8 trees");
    return 0;
  }
  if (row < 0 || row >= kTreeRows) {
    refuse_current_line("more than 64 entries in a tree");
    return 0;
  }
  auto f = split_fields(line);
  TreeRow r{};
  if (!put_text(r.text, 64, f.size() > 0 ? f[0] : std::string_view())) {
    refuse_current_line("tree text longer than 63 characters");
    return 0;
  }
  std::string_view tab = f.size() > 1 ? f[1] : std::string_view();
  // "none" gives -1; any other name is looked up among the keys registered so far.
  r.tab = tab == "none" ? -1 : LookupNameIndex(tab);
  r.value = f.size() > 2 ? parse_decimal(f[2]) : 0;
  g_aTreeList[tree * kTreeRows + row] = r;
  return 0;
}

// Fields: key, name, family, tree, offset list, host list and, in generations with codes, the
// code.
int ParseVersionLine(const char* line, int row) {
  if (row < 0 || row >= kVersionRows) {
    refuse_current_line("more than 128 versions");
    return 0;
  }
  auto f = split_fields(line);
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string_view(); };
  std::string key = NormalizeMapText(field(0));
  std::string tree_name = NormalizeMapText(field(3));
  VersionRow v{};
  if (!put_text(v.name, 256, field(1))) {
    refuse_current_line("version name longer than 255 characters");
    return 0;
  }
  if (!put_text(v.family, 64, field(2))) {
    refuse_current_line("version family longer than 63 characters");
    return 0;
  }
  // The references are checked before the key is registered, so a refused
  // line registers no key of its own.
  int32_t tree = LookupNameIndex(tree_name);
  int32_t offsets = LookupNameIndex(field(4));
  int32_t hosts = LookupNameIndex(field(5));
  if (tree < 0 || tree >= kTreeCount || offsets < 0 || offsets >= kOffsetListCount || hosts < 0 ||
      hosts >= kHostListCount) {
    refuse_current_line("version names a tree, offset list or host list that does not exist");
    return 0;
  }
  AddNameIndex(key, row);
  v.tree = tree;
  // The offset-list and host-list numbers are stored plus one, so a 0 means unset.
  v.offsets = static_cast<uint32_t>(offsets) + 1;
  v.hosts = static_cast<uint32_t>(hosts) + 1;
  // Code "A1.05": first byte 0xA0 or more gives {c - 0xA0, second byte}. A
  // generation without codes reads six fields and leaves the code {0, 0}.
  std::string code(generation().version_code_field ? field(6) : std::string_view());
  if (code.size() >= 2) {
    std::string head = code.substr(0, 2);
    uint8_t c = HexToByte(head.c_str());
    if (c >= 0xA0) {
      v.code[0] = static_cast<uint8_t>(c - 0xA0);
      // Index 2 is the separator, so for "A1.05" the second byte is read from "05".
      v.code[1] = code.size() > 3 ? HexToByte(code.c_str() + 3) : 0;
    }
  }
  g_VerList[row] = v;
  return 0;
}

int ParseModuleLine(const char* line, int row) {
  if (row < 0 || row >= kModuleRows) {
    refuse_current_line("more than 128 modules");
    return 0;
  }
  auto f = split_fields(line);
  std::string_view key = f.size() > 0 ? f[0] : std::string_view();
  std::string_view alias = f.size() > 1 ? f[1] : std::string_view();
  ModuleRow m{};
  const char* why = nullptr;
  // The first check that fails names the refusal, and row_list sets why itself.
  if (!put_text(m.name, 256, key)) why = "module name longer than 255 characters";
  else if (alias != "none" && !put_text(m.alias, 64, alias)) why = "module alias longer than 63 characters";
  else if (!row_list(keys_until_end(f, 2), kVersionRows, m.versions, &why)) {
  }
  if (why != nullptr) {
    refuse_current_line(why);
    return 0;
  }
  AddNameIndex(key, row);
  g_ZevoModuelList[row] = m;
  return 0;
}

int ParseFullListLine(const char* line, int row) {
  if (row < 0 || row >= kFullListRows) {
    refuse_current_line("more than 64 families");
    return 0;
  }
  auto f = split_fields(line);
  std::string_view key = f.size() > 0 ? f[0] : std::string_view();
  const ConfigMapState& s = config_state();
  // Built aside: a line that does not fit writes nothing.
  FullListRow r{};
  const char* why = nullptr;
  // Every family row gets its own copy of the same three vendor texts from the load state.
  if (!put_text(r.name, 32, key)) why = "family key longer than 31 characters";
  else if (!put_text(r.family_text, 256, s.family_line) || !put_text(r.title_text, 256, s.title_line) ||
           !put_text(r.product_text, 256, s.product_text))
    why = "vendor text too long";
  else if (!row_list(keys_until_end(f, 1), kModuleRows, r.modules, &why)) {
  }
  if (why != nullptr) {
    refuse_current_line(why);
    return 0;
  }
  AddNameIndex(key, row);
  g_FullList[row] = r;
  return 0;
}

// Returns row plus the line's field count even when the line is refused, so the caller's position
// always moves past the line. Example: row 10 with "5,6,end" stores 5, 6 and -1 at 10 to 12 and
// returns 13.
int ParseOffsetLine(int list, const char* line, int row) {
  auto f = split_fields(line);
  int next = row + static_cast<int>(f.size());
  if (list < 0 || list >= kOffsetListCount) {
    refuse_current_line("more than 8 offset lists");
    return next;
  }
  if (row < 0 || next > kOffsetListEntries) {
    refuse_current_line("more than 1024 offsets in a list");
    return next;
  }
  // Fields after an "end" are still stored.
  for (size_t i = 0; i < f.size(); ++i)
    g_aOffsetList[list][row + i] = f[i] == "end" ? -1 : parse_decimal(f[i]);
  return next;
}

// The whole line is one name, commas included, and the function returns 0 either way.
int ParseHostLine(int list, const char* line, int row) {
  if (list < 0 || list >= kHostListCount) {
    refuse_current_line("more than 32 host lists");
    return 0;
  }
  if (row < 0 || row >= kHostListNames) {
    refuse_current_line("more than 32 names in a host list");
    return 0;
  }
  HostName name{};
  if (!put_text(name, kHostNameChars, line)) {
    refuse_current_line("host name longer than 127 characters");
    return 0;
  }
  // The name is built aside, so a name that is too long leaves the stored one as it was.
  std::memcpy(g_aHostList[list][row], name, sizeof name);
  return 0;
}

int ParseBarcodeLine(const char* line, int row) {
  if (row < 0 || row >= kBarcodeRows) {
    refuse_current_line("more than 128 barcodes");
    return 0;
  }
  auto f = split_fields(line);
  BarcodeRow b{};
  if (!put_text(b.name, 36, f.size() > 0 ? f[0] : std::string_view())) {
    refuse_current_line("barcode name longer than 35 characters");
    return 0;
  }
  // A missing value field gives 0.
  b.value = f.size() > 1 ? parse_decimal(f[1]) : 0;
  g_BarCode[row] = b;
  return 0;
}

// WFDEFAULT lines are accepted and ignored, and the row stays where it was.
int SkipWfDefaultLine(const char*, int row) { return row; }

}  // namespace kv::scan
