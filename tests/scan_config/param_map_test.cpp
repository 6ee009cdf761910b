// The shipped configuration map (data/param.map) loads cleanly and serves
// every name the engine looks up; the host-list test on its models.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "map_test_support.h"

using namespace kv::scan;
using kv::test::MapTest;

namespace {

// Each test starts from the shipped map, copied into the private work folder and loaded through
// InitDLLConfig; a nonzero return stops the test in SetUp.
class ParamMapTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    std::filesystem::copy_file(KV_PARAM_MAP, path("param.map"));
    std::u16string p = kv::text::from_utf8(path("param.map"));
    ASSERT_EQ(InitDLLConfig(p.c_str()), 0);
  }
  // Cell ids are 1000 plus the row, so subtracting 1000 turns a key into an index of the settings
  // table; an unknown key gives 1000 and so row 0.
  static int row_of(const char16_t* key) { return GetIDByName(key) - 1000; }
};

// Every parameter that the engine reads or writes by name.
const char* const kEngineParams[] = {
    "TriggerMode", "RereadDelay", "eAimerAutoOn", "eTriggerDelay", "eHHellDecodeLSCtrl",
    "eHHellDecodeLSCtrlILL", "eHFreeDecodeLSCtrl", "eLightSrcDurationLo", "KeyboardStyle",
    "Baudrate", "OutputInterface", "UARTDataFormat", "UARTRTSCTSOnOff", "UARTXOnOff", "UARTAckNak",
    "BeeperGRPitch", "BeeperGROnOff", "SerialTimeout", "HandFreeTimeout", "KeyboardLayout",
    "DollarSignControl", "PRESENTATION", "eFixMntNGBeepOn", "eAddonVoting", "ePostAUSCustomFmtAuto",
    "ePostAUSCustomFmtHi", "ePostAUSCustomFmtLo", "BTQuantityOutput", "eBatchOutputFormat",
    "eBTMinRSSI2D", "CodePage_Encode", "CodePage_Output", "COM_Codepage_Output", "NoPowerOnBeep",
    "TELOLD", "BTDisVisionTimeout", "eFixMntOKNGDuration", "TransmisionTimes", "eBuzzerVolume",
    "BTDevName2D", "BTPinCode", "BTLocalAddr", "RecordSuffix0", "RecordSuffix1", "Preamble",
    "Postamble", "SerialTriggerOn", "SerialTriggerOff", "eFixNGMsg", "NotebookKB", "UsbMergeData",
    "IBMKeyBoardModel", "LaserEmulation", "KBSlowOutput",
};

// Each refused line is reported on its own with its line number, reason and text, so one run lists
// every bad line.
TEST_F(ParamMapTest, LoadsWithNoRefusedLine) {
  for (const RefusedMapLine& r : RefusedMapLines())
    ADD_FAILURE() << "line " << r.line << " refused (" << r.reason << "): " << r.text;
  EXPECT_EQ(TreeCount(), 3);
  EXPECT_EQ(OffsetListCount(), 4);
  EXPECT_EQ(HostListCount(), 5);  // the inert HOST_NONE first
}

TEST_F(ParamMapTest, StoredMapBesideTheProgramsIsTheShippedMap) {
  // The build writes param.mmap beside the programs; it loads as the same map.
  EXPECT_EQ(read(KV_PARAM_MMAP), read(path("param.map.mmap")));
  // The name count of the map loaded in SetUp is kept so it can be compared with the stored form
  // after the reset.
  size_t names = NameIndexSize();
  // The reset empties the tables, so everything checked below comes from the stored form alone.
  ResetEngineState();
  std::filesystem::copy_file(KV_PARAM_MMAP, path("param.mmap"));
  std::u16string p = kv::text::from_utf8(path("param.mmap"));
  ASSERT_EQ(InitDLLConfig(p.c_str()), 0);
  EXPECT_TRUE(RefusedMapLines().empty());
  EXPECT_EQ(NameIndexSize(), names);
  EXPECT_EQ(narrow(GetFullData()[0].name), "Kestravon");
}

TEST_F(ParamMapTest, EveryEngineParameterHasARangeAndAnOffset) {
  // Offset list 0 is the list the exact version row uses below; a parameter's name index is its
  // position in this list.
  const int32_t* offsets = OffsetListNumber(0);
  for (const char* name : kEngineParams) {
    ASSERT_TRUE(NameIndexContains(name)) << name;
    int idx = LookupNameIndex(name);
    // Index 0 is excluded because unknown names resolve to it.
    EXPECT_GT(idx, 0) << name;
    EXPECT_LT(idx, ParamCount()) << name;
    EXPECT_GE(offsets[idx], 10) << name;  // clear of the bytes the mask skips
    EXPECT_LT(offsets[idx], 1536) << name;  // below the batch-rule area
  }
  // Row 0 is the harmless dummy that unknown names resolve to.
  EXPECT_EQ(LookupNameIndex("Reserved0"), 0);
  EXPECT_EQ(offsets[0], 0);
  // The enable byte of eBTMinRSSI2D sits two bytes and two parameters before it.
  int rssi = LookupNameIndex("eBTMinRSSI2D");
  EXPECT_EQ(offsets[rssi - 2], offsets[rssi] - 2);
  int lo = LookupNameIndex("eLightSrcDurationLo");
  // The Hi byte sits one byte before Lo.
  EXPECT_EQ(offsets[LookupNameIndex("eLightSrcDurationHi")], offsets[lo] - 1);
}

TEST_F(ParamMapTest, TablesReadBackThroughTheExports) {
  const FullListRow* fam = GetFullData();
  EXPECT_EQ(narrow(fam[0].name), "Kestravon");
  EXPECT_EQ(narrow(fam[0].family_text), "ZEVO,KESTRAVON A334,A334BT,A314,F384,F314,ZEVO KESTRAVON F344");
  EXPECT_EQ(narrow(fam[0].title_text), "Kestravon Dravelkit");
  EXPECT_EQ(narrow(fam[0].product_text), "Kestravon 2D Scanners\nConfiguration Utility\n\n");
  // The first generation's family row follows.
  EXPECT_EQ(narrow(fam[1].name), "Kestravon 1D");
  // An empty name ends the family table after the two families.
  EXPECT_EQ(fam[2].name[0], 0);
  EXPECT_EQ(FamilyNameOfMap(), "ZEVO");

  const ModuleRow* mod = GetModuelData();
  const VersionRow* ver = GetVersionData();
  EXPECT_EQ(narrow(mod[fam[0].modules[0]].name), "KESTRAVON A334");
  EXPECT_EQ(narrow(mod[fam[0].modules[1]].name), "KESTRAVON A334BT");
  EXPECT_EQ(narrow(mod[fam[0].modules[2]].name), "KESTRAVON A314");
  EXPECT_EQ(fam[0].modules[3], -1);
  EXPECT_EQ(narrow(mod[0].alias), "A334.png");
  EXPECT_EQ(mod[2].alias[0], 0);

  // The first version of the first module is the exact 1.00.05 row, with code bytes 3 and 5.
  const VersionRow& exact = ver[mod[0].versions[0]];
  EXPECT_EQ(narrow(exact.name), "1.00.05");
  EXPECT_EQ(narrow(exact.family), "ZEVO_2D_A334.bin");
  EXPECT_EQ(exact.code[0], 3);
  EXPECT_EQ(exact.code[1], 5);
  EXPECT_EQ(narrow(ver[mod[0].versions[1]].name), "1.00 above");
  EXPECT_EQ(narrow(ver[mod[1].versions[0]].name), "3.00");  // reached by 2.B1
  // The open-ended "1.00 above" row has code byte 1 equal to 0.
  EXPECT_EQ(ver[mod[0].versions[1]].code[1], 0);

  // version_hosts resolves the row's host list against the host table; entry 1 of this version's
  // list is "RS-232".
  const HostName* hosts = version_hosts(exact, GetHostInterfaceData());
  ASSERT_NE(hosts, nullptr);
  EXPECT_EQ(narrow(hosts[1]), "RS-232");
  EXPECT_EQ(version_offsets(exact, GetOffsetData()), GetOffsetData());
  const VersionRow& old = ver[mod[2].versions[1]];
  // The third module's second version uses the offset list 1024 entries further on, where
  // BTPinCode holds -1, the value "end" stores, so that version has no offset for the PIN code.
  EXPECT_EQ(version_offsets(old, GetOffsetData()), GetOffsetData() + 1024);
  EXPECT_EQ(version_offsets(old, GetOffsetData())[LookupNameIndex("BTPinCode")], -1);

  const SettingCell* cells = GetSettingData();
  // The PIN code cell is a text input whose options field holds "8" rather than a list of choices.
  const SettingCell& pin = cells[row_of(u"ID_BT_PINCODE")];
  EXPECT_EQ(pin.param, LookupNameIndex("BTPinCode"));
  EXPECT_EQ(pin.control_type, kControlTextInput);
  EXPECT_EQ(narrow(pin.options), "8");
  EXPECT_EQ(cells[row_of(u"ID_BT_LOCALADDR")].keep_flag, 1);
  EXPECT_EQ(cells[row_of(u"ID_TS_SETDATE")].control_type, kControlDateTimeInput);
  EXPECT_EQ(cells[row_of(u"ID_TS_DATE")].control_type, kControlDateInput);
  EXPECT_EQ(cells[row_of(u"ID_TS_TIME")].control_type, kControlTimeInput);
  const SettingCell& maxlen = cells[row_of(u"ID_C39_MAXLEN")];
  EXPECT_EQ(narrow(setting_range_text(cells, maxlen)), "48");
  EXPECT_EQ(narrow(cells[row_of(u"ID_KB_DOLLAR")].options), "Dollar|Yen, Japan|Euro|Pound|Cent");
  EXPECT_STREQ(cells[row_of(u"ID_SERI_BPS")].code_text, "0B07|0B06|0B05|0B04|0B03|0B02|0B01|0B00|0B08|0B09");

  // The rule page and its three copies follow each other.
  int rule = row_of(u"ID_RULE_EN0");
  // The rule page is two rows long, so copy c starts 2c rows after it: its first row repeats the
  // enable cell's id and its second is the name cell.
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(cells[rule + 2 * c].id, cells[rule].id);
    EXPECT_EQ(narrow(cells[rule + 2 * c + 1].caption), "Rule Name");
  }

  const ConfTab* tabs = GetConfTabData();
  // The host tab's first cell is the host-interface cell, and its list ends with 0.
  int host_tab = GetTabIDByName(u"TAB_HOST");
  EXPECT_EQ(narrow(tabs[host_tab].name), "Host Interface");
  EXPECT_EQ(tabs[host_tab].cells[0], GetIDByName(u"ID_HOSTINTERFACE"));
  EXPECT_EQ(tabs[host_tab].cells[1], 0);

  // Each tree occupies 64 rows, so the exact version's tree starts at 64 times its tree index; a
  // tab of -1 marks an entry with no page.
  const TreeRow* tree = GetTreeListData() + 64 * exact.tree;
  EXPECT_EQ(narrow(tree[0].text), "Reading");
  EXPECT_EQ(tree[0].tab, -1);
  EXPECT_EQ(tree[0].value, 1);
  EXPECT_EQ(tree[1].tab, GetTabIDByName(u"TAB_OPRA"));

  const BarcodeRow* codes = GetBarcodeData();
  EXPECT_EQ(narrow(codes[0].name), "Code 39");
  EXPECT_EQ(codes[0].value, 1);
}

// Each case names a host list, a module and a firmware version. For the first module, 1.02.00 is
// reached through the "1.00 above" row and gives 1, while 2.00.00 gives 0, and an unknown module
// also gives 0.
TEST_F(ParamMapTest, HostListTestFollowsModuleAndVersion) {
  struct Case {
    const char16_t* list;
    const char16_t* module;
    const char16_t* version;
    int32_t expect;
  } cases[] = {
      {u"HOST_AD", u"KESTRAVON A334", u"1.00.05", 1},
      {u"HOST_AD", u"ZEVO A334", u"1.00.05", 1},       // only the words after the first blank count
      {u"HOST_AD", u"KESTRAVON A334", u"1.02.00", 1},  // "1.00 above"
      {u"HOST_AD", u"KESTRAVON A334", u"2.00.00", 0},
      {u"HOST_AD_OLD", u"KESTRAVON A314", u"1.03.07", 1},
      {u"HOST_AD_OLD", u"KESTRAVON A314", u"2.00.01", 0},
      {u"HOST_RS", u"KESTRAVON A314", u"2.00.01", 1},
      {u"HOST_ST", u"KESTRAVON A334BT", u"3.00", 1},
      {u"HOST_ST", u"KESTRAVON A334", u"1.00.05", 0},
      {u"HOST_ST", u"KESTRAVON A999", u"1.00.05", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsHostInterface_UNI(c.list, c.module, c.version), c.expect)
        << narrow(c.list) << " " << narrow(c.module) << " " << narrow(c.version);
  // A null list name returns 0.
  EXPECT_EQ(IsHostInterface_UNI(nullptr, u"KESTRAVON A334", u"1.00.05"), 0);
  // ModelHasFeature takes narrow strings and gives 1 for the model text "A334" alone, the same
  // result as the full module name gives above.
  EXPECT_EQ(ModelHasFeature("HOST_AD", "A334", "1.00.05"), 1);  // a module text without a blank
}

}  // namespace
