// First-generation lookups over a configuration map: versions, families,
// host lists, the model checks and the map reader's differences.
#include <gtest/gtest.h>

#include "scan/conf_file.h"
#include "scanvira/connection.h"
#include "scanvira/identity_block.h"
#include "scanvira/lookups.h"
#include "scanvira_fixture.h"
#include "sysinf_block.h"

using namespace kv::scanvira;
using kv::scan::MatchEntry;
using sv_test::MapTest;

namespace {

// The identity of a scanner, as a search keeps it.
void identify_as(const std::string& hardware, const std::string& host, const std::string& firmware) {
  uint8_t block[kv::kSysInfBlockSize];
  ASSERT_TRUE(kv::WriteSysInfBlock(block, hardware, host, firmware, "ABEQ7MG"));
  KeepIdentity(block);
}

}  // namespace

TEST_F(MapTest, VersionsFamiliesAndTheLetterRule) {
  struct Case {
    const char* module;
    const char* host;
    const char* version;
    int find;            // FindConfigEntry
    const char* found;   // the version row it matched, when it matched
    int supported;       // FindSupportedEntry
  } cases[] = {
      {"ZEVO", "KESTRAVON F384", "2.00", 0, "2.00", 0},
      {"ZEVO", "KESTRAVON F384", "1.02", 0, "1.0 above", 0},
      {"ZEVO", "KESTRAVON F384", "1.05", 0, "1.0 above", 0},
      {"ZEVO", "KESTRAVON F384", "1.10", 2, nullptr, 2},
      {"ZEVO KESTRAVON", "F384", "1.05", 0, "1.0 above", 0},  // "module host" against "prefix name"
      {"ZEVO KESTRAVON F344", nullptr, "1.07", 0, "1.0 above", 0},
      // A second-generation family: refused for configurations, counted as supported.
      {"ZEVO", "KESTRAVON A334", "1.00", 2, "1.00", 0},
      {"ZEVO", "KESTRAVON F999", "2.00", 2, nullptr, 2},
      {"ZEVO", "KESTRAVON F384", nullptr, 3, nullptr, 3},
      {nullptr, "KESTRAVON F384", "2.00", 2, nullptr, 2},
  };
  for (const Case& c : cases) {
    MatchEntry m;
    const std::string what = std::string(c.module ? c.module : "-") + "/" + (c.host ? c.host : "-") + "/" +
                             (c.version ? c.version : "-");
    EXPECT_EQ(kv::scanvira::FindConfigEntry(c.module, c.host, c.version, &m), c.find) << what;
    if (c.found) {
      EXPECT_EQ(m.version, c.found) << what;
    }
    EXPECT_EQ(FindSupportedEntry(c.module, c.host, c.version), c.supported) << what;
  }
  MatchEntry m;
  ASSERT_EQ(kv::scanvira::FindConfigEntry("ZEVO", "KESTRAVON F384", "2.00", &m), 0);
  EXPECT_EQ(m.family, "ZEVO");
  EXPECT_EQ(m.module, "KESTRAVON F384");
  EXPECT_EQ(m.family_text, "KV1D_F384.bin");

  // "1.B3" is looked up as "2.00"; the host is tried, then dropped.
  ASSERT_EQ(SelectConfiguration("ZEVO", "KESTRAVON F384", "1.B3"), 0);
  kv::scan::SelectedConfiguration sel = kv::scan::selected_configuration();
  EXPECT_EQ(sel.family, "ZEVO");
  EXPECT_EQ(sel.module, "KESTRAVON F384");
  EXPECT_EQ(sel.version, "2.00");
  EXPECT_EQ(offset_of("Far"), 3000);
  ASSERT_EQ(SelectConfiguration("ZEVO KESTRAVON F344", "F344", "1.01"), 0);
  EXPECT_EQ(kv::scan::selected_configuration().module, "KESTRAVON F344");
  EXPECT_EQ(SelectConfiguration("ZEVO", "KESTRAVON A334", "1.00"), 2);
  EXPECT_EQ(kv::scan::selected_configuration().module, "KESTRAVON F344") << "a refused selection keeps the old one";
  EXPECT_STREQ(GetConfigCodeTxt(), "A0.00");
  char16_t info[kInfoTextChars];
  ASSERT_EQ(get_CurrentConfInfo(info), 0);
  EXPECT_EQ(kv::text::to_utf8(info), "ZEVO KESTRAVON F344 1.0 above");
}

TEST_F(MapTest, HostListsOfEveryFamilyAndTheOldModule) {
  struct Case {
    const char* list;
    const char* module;
    const char* version;
    int want;
  } cases[] = {
      {"HOST_AD", "KESTRAVON F384", "2.00", 1},
      {"HOST_AD", "F384", "1.03", 1},
      {"HOST_AD_OLD", "KESTRAVON F344", "1.03", 1},
      {"HOST_AD_OLD", "F344", "9.99", 1},  // F344 is always an old host board
      {"HOST_AD", "F344", "1.03", 0},
      {"HOST_RS", "KESTRAVON F314", "1.08", 1},
      {"HOST_RS", "KESTRAVON A334", "1.00", 1},  // version rows of every family count
      {"HOST_AD", "KESTRAVON F384", "1.10", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ModelHasFeature(c.list, c.module, c.version), c.want) << c.list << " " << c.module << " " << c.version;
  EXPECT_EQ(IsHostInterface_UNI(u"HOST_AD_OLD", u"F344", u"1.00"), 1) << "the export asks the library's own build";
}

TEST_F(MapTest, MapReaderOfTheFirstGeneration) {
  const kv::scan::SettingCell* cells = GetSettingData();
  EXPECT_EQ(cells[GetIDByName(u"ID_SETCLOCK") - 1000].control_type, kv::scan::kControlOther)
      << "DATETIMEINPUT is any other word here";
  EXPECT_EQ(cells[GetIDByName(u"ID_DATE") - 1000].control_type, kv::scan::kControlDateInput);
  EXPECT_EQ(cells[GetIDByName(u"ID_ADDR") - 1000].keep_flag, 1);
  // Six fields: no configuration code, also where a line carries a seventh.
  const kv::scan::VersionRow* versions = GetVersionData();
  for (int v = 0; v < 5; ++v) EXPECT_EQ(versions[v].code[1], 0) << v;

  // Every name lookup is noted in the trace.
  sv_test::start_recording();
  GetIDByName(u"ID_MODE");
  set_trace_hook(nullptr);
  const auto lines = sv_test::traced();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "find\n");

  // The remembered conflict choice (config.ini in the user's data folder) is
  // not read at load.
  std::filesystem::create_directories(data_path(""));
  sv_test::write_text(data_path("config.ini"), "conflict=129\n\r");
  const std::u16string p = kv::text::from_utf8(path("test.map"));
  kv::scan::g_plain.conflict_choice = 0;
  ASSERT_EQ(InitDLLConfig(p.c_str()), 0);
  EXPECT_EQ(kv::scan::g_plain.conflict_choice.load(), 0);
}

TEST_F(MapTest, ModelChecksAgainstTheIdentity) {
  // Whatever an earlier test in this process read, no identity now.
  identify_as("", "", "");
  char16_t info[kInfoTextChars];
  EXPECT_EQ(CheckDownloadModel("ZEVO KESTRAVON F384", "2.00"), 17) << "no identity yet";
  EXPECT_EQ(CheckConnectedModel(), 17);
  EXPECT_EQ(FormatMachineInfo(info), 17);

  identify_as("ZEVO", "KESTRAVON F384", "2.00");
  EXPECT_EQ(CheckConnectedModel(), 0);
  EXPECT_EQ(FormatMachineInfo(nullptr), 0);
  ASSERT_EQ(get_MachineInfo(info), 0);
  EXPECT_EQ(kv::text::to_utf8(info), "ZEVO KESTRAVON F384 2.00");
  struct Case {
    const char* key;
    const char* version;
    int want;
  } conf[] = {
      {"ZEVO KESTRAVON F384", "2.00", 0},
      {"ZEVO KESTRAVON F384", "2.0x", 0},  // the first three characters
      {"ZEVO KESTRAVON F384", "2.10", 2},
      {"ZEVO", "2.00", 2},
  };
  for (const Case& c : conf) EXPECT_EQ(CheckDownloadModel(c.key, c.version), c.want) << c.key << " " << c.version;

  // An old host board: its hardware code alone is the key, and no host text is shown.
  identify_as("ZEVO KESTRAVON F344", "F344", "1.05");
  EXPECT_EQ(CheckConnectedModel(), 0);
  EXPECT_EQ(CheckDownloadModel("ZEVO KESTRAVON F344", "1.05"), 0);
  EXPECT_EQ(CheckDownloadModel("ZEVO KESTRAVON F344 F344", "1.05"), 2);
  ASSERT_EQ(get_MachineInfo(info), 0);
  EXPECT_EQ(kv::text::to_utf8(info), "ZEVO KESTRAVON F344 1.05");

  // A hardware code the custom-ID text does not hold.
  identify_as("OTHER", "KESTRAVON F384", "2.00");
  EXPECT_EQ(CheckConnectedModel(), 2);
  EXPECT_EQ(CheckDownloadModel("OTHER KESTRAVON F384", "2.00"), 2);

  std::string family;
  EXPECT_EQ(CheckNewConfigModel("ZEVO", "KESTRAVON F314", "1.01", &family), 0);
  EXPECT_EQ(family, "KV1D_F314.bin");
  EXPECT_EQ(CheckConfFileModel("ZEVO KESTRAVON F344", "1.01", &family), 0);
  EXPECT_EQ(family, "KV1D_F344.bin");
  EXPECT_EQ(CheckConfFileModel("ZEVO KESTRAVON A334", "1.00", &family), 2);
  EXPECT_EQ(CheckNewConfigModel("ZEVO", nullptr, "1.01", &family), 2);
}

// The shipped map in its stored form and the default-setting files the build
// puts into bin/, as plenzo hands them to the library.
TEST_F(MapTest, ShippedMapAndDefaultSettingFiles) {
  kv::scan::ResetEngineState();
  const std::u16string stored = kv::text::from_utf8(KV_BIN_DIR "/param.mmap");
  ASSERT_EQ(InitDLLConfig(stored.c_str()), 0);
  for (const auto& r : kv::scan::RefusedMapLines()) ADD_FAILURE() << "refused line " << r.line << ": " << r.reason;
  struct Case {
    const char16_t* module;
    const char16_t* host;
    const char16_t* version;
    int host_list_bytes;  // OutputInterface byte the file carries
  } cases[] = {
      {u"ZEVO", u"KESTRAVON F384", u"2.00", 1},
      {u"ZEVO", u"KESTRAVON F344", u"1.05", 3},
      {u"ZEVO", u"KESTRAVON F314", u"1.02", 0},
  };
  const std::u16string bin = kv::text::from_utf8(KV_BIN_DIR "/bin");
  for (const Case& c : cases) {
    ASSERT_EQ(NewConfig(c.module, c.host, c.version, bin.c_str()), 0) << kv::text::to_utf8(c.host);
    EXPECT_EQ(kv::scan::parameter_image()[offset_of("OutputInterface")], c.host_list_bytes);
    EXPECT_EQ(get_ConfigParam(index_of("TriggerMode")), 0) << "stored 9: list index 0, Trigger";
    EXPECT_EQ(kv::scan::parameter_image()[1105], 15) << "the buzzer volume byte";
    // This generation reads a length as one byte.
    EXPECT_EQ(get_ConfigParam(index_of("Code39MaxLength")), 48);
  }
  EXPECT_EQ(kv::scanvira::FindConfigEntry("ZEVO", "KESTRAVON A334", "1.00.05", nullptr), 2);
  EXPECT_EQ(FindSupportedEntry("ZEVO", "KESTRAVON A334", "1.00.05"), 0);
  EXPECT_NE(CustomIdText().find("ZEVO KESTRAVON F344"), std::string::npos);
}
