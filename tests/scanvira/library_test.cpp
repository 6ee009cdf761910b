// libscanvira.so as programs load it: its exported names, and its own state
// beside libscan.so in one process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/text.h"
#include "scan/text_params.h"
#include "scan/config_tables.h"
#include "scanvira_fixture.h"

namespace {

// Scanvira's own functions.
const char* const kOwn[] = {
    "ActiveHostLinkMode", "Check2DScanner", "DownloadConfFile", "ExitHostLinkMode", "GetConfigCodeTxt", "GetMask",
    "GetUpgradeProgress", "IfDefaultValue", "IfDefaultValueByName", "IsConneted", "NewConfig", "OpenConfFile",
    "ResetUpgradeProgress", "SaveConfigFileAs", "SetUpgradeCom", "SoundBuzzer", "SplashLight", "Upgrade",
    "get_ConfFileInfo", "get_ConfigParam", "get_eBTDevName", "put_ConfigParam", "put_chars", "put_eBTDevName",
    "set_Layout", "trace2file", "trace2file_tick"};
// As the configuration engine.
const char* const kShared[] = {
    "ClearError", "ConverParamByDefault", "Get2ByteParam", "GetBarcodeData", "GetCommParamString",
    "GetConfTabData", "GetConfigCodeBuf", "GetCurrentParamBuffer", "GetDefaultBuffer", "GetDefaultParam",
    "GetDefaultValue", "GetError", "GetFullData", "GetHostInterfaceData", "GetIDByName", "GetModuelData",
    "GetOffsetData", "GetProfileBuffer", "GetSettingData", "GetTabIDByName", "GetTestingComPortInfo",
    "GetTreeListData", "GetUploadProgress", "GetVersionData", "GetNulvo", "IfDirectUpgMode", "IfEngine", "IfTraceOn",
    "InitDLLConfig", "IsHostInterface_UNI", "Put2ByteParam", "ResetUploadProgress", "SearchComPort",
    "SetEngineCommStateByINI", "SetParamConflictChoice", "SetTraceinfile", "SyncEngineCommStateWithINI",
    "UploadConfig", "get_BinFileInfo", "get_CurrentConfInfo", "get_Ferroquill", "get_MachineInfo", "get_UsrDefValue",
    "get_chars", "get_eBTPINCode", "get_eKBRecordSuffix", "get_eRecordSuffixUsrDefValue", "get_eSeriRecordSuffix",
    "put_Ferroquill", "put_UsrDefValue", "put_eBTPINCode", "put_eKBRecordSuffix", "put_eRecordSuffixUsrDefValue",
    "put_eSeriRecordSuffix", "GetPortErrorText"};
// Data symbols rather than functions: the test accepts nm's B or D type letter for them, and no T.
const char* const kTables[] = {"g_aSetting", "g_aConfTabList", "g_aTreeList", "g_aOffsetList", "g_aHostList",
                               "g_VerList",  "g_FullList",     "g_BarCode",   "g_ZevoModuelList"};
// Callers find these missing.
const char* const kAbsent[] = {"DisConnectWithoutExitHostlink", "KVNSetDateTime", "GetFormBuffer", "GetNakLastErr",
                               "IfHandHeldMode", "SetBuzzerValue", "get_BatchRule", "put_BatchRule"};

// Runs nm over the library's dynamic symbol table, defined symbols only, and maps each name to its
// type letter. For a line such as "0000000000012340 T GetMask", the last space comes before the
// name, and the letter just before that space is 'T'. It returns an empty map when popen fails or
// nm prints nothing, since nm's errors are discarded.
std::map<std::string, char> exported(const std::string& library) {
  std::map<std::string, char> out;
  FILE* p = popen(("nm -D --defined-only " + library + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char line[2048];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const size_t at = s.rfind(' ');
    // Lines whose last space falls before index 2 are skipped, which keeps s[at - 1] inside the
    // string.
    if (at == std::string::npos || at < 2) continue;
    // A name listed twice keeps the type letter read last.
    out[s.substr(at + 1)] = s[at - 1];
  }
  pclose(p);
  return out;
}

template <typename Fn>
Fn bind(void* lib, const char* name) {
  // Looks the name up in the given handle only and casts the result to Fn, with no null check.
  return reinterpret_cast<Fn>(dlsym(lib, name));
}

}  // namespace

TEST(ScanviraLibrary, ExportsItsNamesAndNothingElse) {
  const auto symbols = exported(KV_BIN_DIR "/libscanvira.so");
  if (symbols.empty()) GTEST_SKIP() << "nm not available";
  std::set<std::string> wanted;
  for (const char* n : kOwn) wanted.insert(n);
  for (const char* n : kShared) wanted.insert(n);
  // kOwn has 27 names and kShared 55; a set size of 82 proves that no name appears twice across
  // the two lists.
  EXPECT_EQ(wanted.size(), 82u);
  // A missing name reads as '?', so the failure names the symbol instead of calling at() on an
  // absent key.
  for (const char* n : kShared) EXPECT_EQ(symbols.count(n) ? symbols.at(n) : '?', 'T') << n;
  for (const char* n : kOwn) EXPECT_EQ(symbols.count(n) ? symbols.at(n) : '?', 'T') << n;
  // Tables go into the wanted set before the final loop, so they are not reported as extra
  // exports.
  for (const char* n : kTables) {
    wanted.insert(n);
    const char type = symbols.count(n) ? symbols.at(n) : '?';
    EXPECT_TRUE(type == 'B' || type == 'D') << n << " " << type;
  }
  for (const char* n : kAbsent) EXPECT_EQ(symbols.count(n), 0u) << n;
  // Any other defined dynamic symbol fails here; only the 82 functions and 9 tables pass.
  for (const auto& [name, type] : symbols) EXPECT_TRUE(wanted.count(name)) << "exported beyond the interface: " << name;
}

using ScanviraBesideScan = sv_test::MapTest;

TEST_F(ScanviraBesideScan, EachLibraryKeepsItsOwnState) {
  // scan in the global scope, as for a program linked with it: without
  // binding to its own definitions, Scanvira would take scan's.
  void* scan = dlopen(KV_BIN_DIR "/libscan.so", RTLD_NOW | RTLD_GLOBAL);
  // RTLD_LOCAL keeps Scanvira's symbols out of the global scope, so scan's own calls cannot reach
  // them.
  void* scanvira = dlopen(KV_BIN_DIR "/libscanvira.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(scan, nullptr) << dlerror();
  ASSERT_NE(scanvira, nullptr) << dlerror();
  using Init = int32_t (*)(const char16_t*);
  using Rows = kv::scan::SettingCell* (*)();
  using IntFn = int (*)();
  using SetFn = int (*)(int);

  // Two maps: each library's rows are its own.
  sv_test::write_text(path("two.map"), "0,0,Reserved0\n// [CELL]\nID_B,Second,COMBOX,A|B,Reserved0\n"
                                       "// [CUSTOM]\nZEVO\nT\nP\nQ\n");
  // "one" is the fixture's kMap, whose first cell is "Trigger Mode". "two" is the small map just
  // written, whose only cell is "Second".
  const std::u16string one = kv::text::from_utf8(path("test.map")), two = kv::text::from_utf8(path("two.map"));
  ASSERT_EQ(bind<Init>(scan, "InitDLLConfig")(one.c_str()), 0);
  ASSERT_EQ(bind<Init>(scanvira, "InitDLLConfig")(two.c_str()), 0);
  const kv::scan::SettingCell* scan_rows = bind<Rows>(scan, "GetSettingData")();
  const kv::scan::SettingCell* scanvira_rows = bind<Rows>(scanvira, "GetSettingData")();
  // Different row arrays show that neither library reads the other's tables.
  EXPECT_NE(scan_rows, scanvira_rows);
  EXPECT_EQ(kv::text::to_utf8(scan_rows[0].caption), "Trigger Mode");
  EXPECT_EQ(kv::text::to_utf8(scanvira_rows[0].caption), "Second");
  // GetSettingData returns the address of Scanvira's own exported g_aSetting. The address is found
  // through Scanvira's handle, not scan's.
  EXPECT_EQ(reinterpret_cast<void*>(bind<Rows>(scanvira, "GetSettingData")()), dlsym(scanvira, "g_aSetting"));
  // Each library's own map reader: scan knows DATETIMEINPUT, Scanvira does not.
  EXPECT_EQ(scan_rows[1].control_type, kv::scan::kControlDateTimeInput);

  // Tracing is switched per library.
  EXPECT_EQ(bind<SetFn>(scanvira, "SetTraceinfile")(1), 1);
  // Switching tracing on in Scanvira leaves scan's flag at 0.
  EXPECT_EQ(bind<IntFn>(scanvira, "IfTraceOn")(), 1);
  EXPECT_EQ(bind<IntFn>(scan, "IfTraceOn")(), 0);
  // Tracing is switched off again so that the state does not carry into later tests in this
  // process.
  bind<SetFn>(scanvira, "SetTraceinfile")(0);
  // And the configuration code text is each library's own.
  using Text = const char* (*)();
  // The two libraries return different texts, so each keeps its own configuration code buffer.
  EXPECT_STREQ(bind<Text>(scanvira, "GetConfigCodeTxt")(), "A0.00");
  EXPECT_STREQ(bind<Text>(scan, "GetConfigCodeTxt")(), "");
}
