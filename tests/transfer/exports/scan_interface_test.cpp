// libscan.so exports exactly its interface: the 148 functions of the
// handle-based API, the 90 plain functions of the configuration engine and
// the 9 data tables; nothing else with a C name, no C++ symbol of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "export_table.h"

namespace {

// The plain interface, by area.
const char* const kPlainFunctions[] = {
    // configuration tables and names
    "GetSettingData", "GetConfTabData", "GetTreeListData", "GetHostInterfaceData", "GetBarcodeData",
    "GetOffsetData", "GetVersionData", "GetModuelData", "GetFullData", "GetIDByName", "GetTabIDByName",
    "IsHostInterface_UNI",
    // parameter image access
    "get_ConfigParam", "put_ConfigParam", "Get2ByteParam", "Put2ByteParam", "get_chars", "put_chars",
    "get_UsrDefValue", "put_UsrDefValue", "IfDefaultValue", "IfDefaultValueByName", "GetDefaultValue",
    "GetDefaultBuffer", "GetDefaultParam", "GetCurrentParamBuffer", "get_Ferroquill", "put_Ferroquill",
    "get_BatchRule", "put_BatchRule", "set_Layout", "GetProfileBuffer", "GetFormBuffer", "get_eBTDevName",
    "put_eBTDevName", "get_eBTPINCode", "put_eBTPINCode", "get_eRecordSuffixUsrDefValue",
    "put_eRecordSuffixUsrDefValue", "get_eSeriRecordSuffix", "put_eSeriRecordSuffix", "get_eKBRecordSuffix",
    "put_eKBRecordSuffix", "IfHandHeldMode", "SetBuzzerValue", "KVNSetDateTime", "GetNulvo", "GetConfigCodeBuf",
    "GetConfigCodeTxt", "GetMask",
    // errors, trace, library entry
    "GetError", "ClearError", "SetTraceinfile", "IfTraceOn", "trace2file", "trace2file_tick", "InitDLLConfig",
    // connection and host link
    "IsConneted", "ExitHostLinkMode", "DisConnectWithoutExitHostlink", "GetNakLastErr", "ActiveHostLinkMode",
    // engine comm settings
    "SetEngineCommStateByINI", "SyncEngineCommStateWithINI", "GetCommParamString", "IfEngine",
    "GetTestingComPortInfo",
    // progress and the upgrade library
    "GetUploadProgress", "ResetUploadProgress", "GetUpgradeProgress", "ResetUpgradeProgress", "Check2DScanner",
    "SetUpgradeCom",
    // port search and device tests
    "SearchComPort", "IfDirectUpgMode", "SoundBuzzer", "SplashLight", "GetPortErrorText",
    // configuration information
    "get_MachineInfo", "get_CurrentConfInfo",
    // transfer workers
    "UploadConfig", "DownloadConfFile", "SetParamConflictChoice",
    // configuration files
    "SaveConfigFileAs", "OpenConfFile", "NewConfig", "ConverParamByDefault", "get_ConfFileInfo",
    "get_BinFileInfo",
    // upgrade
    "Upgrade",
};

// The nine exported data tables. When present they must be data symbols, not code, and each must
// differ from every function name.
const char* const kDataTables[] = {"g_aSetting", "g_aConfTabList", "g_aTreeList",     "g_aHostList", "g_BarCode",
                                   "g_aOffsetList", "g_VerList",  "g_ZevoModuelList", "g_FullList"};

// One defined dynamic symbol. `type` is the single letter nm prints before the name; `weak` is set
// for the weak and unique letters W, w, V, v and u.
struct Symbol {
  char type;
  bool weak;
};

// Defined dynamic symbols of libscan.so by name; empty when nm is missing.
std::map<std::string, Symbol> exported_symbols() {
  std::map<std::string, Symbol> out;
  std::string cmd = "nm -D --defined-only " KV_BIN_DIR "/libscan.so 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[2048];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    size_t name_at = s.rfind(' ');
    // A line with no space, or one too short to hold a type letter before the name, is ignored.
    if (name_at == std::string::npos || name_at < 2) continue;
    char type = s[name_at - 1];
    out[s.substr(name_at + 1)] = Symbol{type, type == 'W' || type == 'V' || type == 'u' || type == 'w' || type == 'v'};
  }
  pclose(p);
  return out;
}

// Comma-separated names in the set's sorted order; an empty set gives an empty string.
std::string join(const std::set<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

// Checks the lists themselves, with no library needed. Both the set and the array must hold 90
// plain names, so there are no duplicates. Every table and handle-based name must then be new to
// the set, for a total of 247 distinct names.
TEST(ScanInterface, ListsHold90FunctionsAnd9Tables) {
  std::set<std::string> names(std::begin(kPlainFunctions), std::end(kPlainFunctions));
  EXPECT_EQ(names.size(), 90u);
  EXPECT_EQ(std::size(kPlainFunctions), 90u);
  // insert(...).second is false when a name already appears in an earlier list.
  for (const char* t : kDataTables) EXPECT_TRUE(names.insert(t).second) << t;
  for (const auto& e : kv::proto::kExportTable) EXPECT_TRUE(names.insert(e.name).second) << e.name;
  EXPECT_EQ(names.size(), 148u + 90u + 9u);
}

// Collects, per group, the interface names nm does not show, and every exported name that belongs
// to no group.
TEST(ScanInterface, LibscanExportsExactlyTheInterface) {
  auto symbols = exported_symbols();
  if (symbols.empty()) GTEST_SKIP() << "nm not available";

  std::set<std::string> handle_based, plain(std::begin(kPlainFunctions), std::end(kPlainFunctions)),
      tables(std::begin(kDataTables), std::end(kDataTables));
  for (const auto& e : kv::proto::kExportTable) handle_based.insert(e.name);

  std::set<std::string> missing_handle, missing_plain, missing_tables, extra;
  for (const auto& n : handle_based)
    if (!symbols.count(n)) missing_handle.insert(n);
  for (const auto& n : plain)
    if (!symbols.count(n)) missing_plain.insert(n);
  for (const auto& n : tables)
    if (!symbols.count(n)) missing_tables.insert(n);
  // Each exported name that is not in one of the three lists must pass one of two exemptions, or
  // it is reported as extra.
  for (const auto& [name, sym] : symbols) {
    if (handle_based.count(name) || plain.count(name) || tables.count(name)) continue;
    // Vague-linkage instances of library templates are weak; anything else counts.
    if (name.rfind("_Z", 0) == 0 && sym.weak) continue;
    // The address sanitizer gives every exported table an ODR indicator of its own.
    const std::string odr = "__odr_asan.";
    // For example, "__odr_asan.g_BarCode" passes because "g_BarCode" is a table. The same prefix
    // on any other name is extra.
    if (name.rfind(odr, 0) == 0 && tables.count(name.substr(odr.size()))) continue;
    extra.insert(name);
  }
  EXPECT_TRUE(missing_plain.empty()) << missing_plain.size() << " plain functions missing: " << join(missing_plain);
  EXPECT_TRUE(missing_tables.empty()) << "data tables missing: " << join(missing_tables);
  EXPECT_TRUE(missing_handle.empty()) << missing_handle.size()
                                      << " handle-based functions missing: " << join(missing_handle);
  // This catches non-weak C++ symbols as well as stray C names.
  EXPECT_TRUE(extra.empty()) << extra.size() << " symbols exported beyond the interface: " << join(extra);
}

// Only names the library actually exports are checked here; absent ones are reported by the test
// above.
TEST(ScanInterface, FunctionsAreCodeAndTablesAreData) {
  auto symbols = exported_symbols();
  if (symbols.empty()) GTEST_SKIP() << "nm not available";
  for (const char* n : kPlainFunctions) {
    auto it = symbols.find(n);
    if (it != symbols.end()) {
      // The type must be exactly 'T' (text section), so a weak or indirect function symbol fails.
      EXPECT_EQ(it->second.type, 'T') << n;
    }
  }
  for (const char* n : kDataTables) {
    auto it = symbols.find(n);
    if (it != symbols.end()) {
      // 'B' is uninitialised data and 'D' is initialised data.
      EXPECT_TRUE(it->second.type == 'B' || it->second.type == 'D') << n << " " << it->second.type;
    }
  }
}

}  // namespace
