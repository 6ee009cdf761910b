// The line parsers, called directly on the engine's tables.
#include <gtest/gtest.h>

#include <string>

#include "engine_state.h"
#include "map_test_support.h"

using namespace kv::scan;
using kv::test::MapTest;

namespace {

using ParserTest = MapTest;

// ParseOffsetLine writes list 0 from the given start row and returns the row after the last value
// written, so four values from row 0 return 4, with the word "end" stored as -1.
TEST_F(ParserTest, OffsetLineStoresEndAsMinusOneAndReturnsNextRow) {
  EXPECT_EQ(ParseOffsetLine(0, "12,14,end,20", 0), 4);
  EXPECT_EQ(g_aOffsetList[0][0], 12);
  EXPECT_EQ(g_aOffsetList[0][1], 14);
  EXPECT_EQ(g_aOffsetList[0][2], -1);
  EXPECT_EQ(g_aOffsetList[0][3], 20);
  // A list continues over several lines.
  EXPECT_EQ(ParseOffsetLine(0, "7", 4), 5);
  // The call started at row 4 with one value, so it returned 5 and wrote only entry 4, leaving
  // entries 0 to 3 from the first line in place.
  EXPECT_EQ(g_aOffsetList[0][4], 7);
}

TEST_F(ParserTest, RangeLineCutsTo16BitsAndCountsParameters) {
  ParseRangeLine("0,65535,P", 0);
  ParseRangeLine("-5,300, Speed ", 1);
  EXPECT_EQ(ParamRange(0).min, 0);
  // 65535 stored in 16 signed bits reads back as -1.
  EXPECT_EQ(ParamRange(0).max, -1);
  EXPECT_EQ(ParamRange(1).min, -5);
  EXPECT_EQ(ParamRange(1).max, 300);
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(LookupNameIndex("P"), 0);
  EXPECT_EQ(LookupNameIndex("Speed"), 1);  // name normalised
  // The maximum is inclusive: for the -5..300 row, 300 passes and 301 fails.
  EXPECT_TRUE(InParamRange(1, 300));
  EXPECT_FALSE(InParamRange(1, 301));
}

// The names in the family, tree and offset fields are registered first, all at row 0, so each
// lookup in the version lines succeeds.
TEST_F(ParserTest, VersionCodeFromHexText) {
  AddNameIndex("T", 0);
  AddNameIndex("O", 0);
  AddNameIndex("H", 0);
  struct Case {
    const char* line;
    uint8_t c0, c1;
  } cases[] = {
      {"V0,1.00.05,ZEVO_2D,T,O,H,A1.05", 0x01, 0x05},
      {"V1,1.00.05,ZEVO_2D,T,O,H,9F.05", 0, 0},
      {"V2,1.00.05,ZEVO_2D,T,O,H", 0, 0},
      {"V3,1.00.05,ZEVO_2D,T,O,H,A3.05", 0x03, 0x05},
      {"V4,1.00.07", 0, 0},  // missing texts stay empty, missing names read as row 0
  };
  int row = 0;
  for (const Case& c : cases) {
    ParseVersionLine(c.line, row);
    EXPECT_EQ(g_VerList[row].code[0], c.c0) << c.line;
    EXPECT_EQ(g_VerList[row].code[1], c.c1) << c.line;
    ++row;
  }
  EXPECT_EQ(LookupNameIndex("V2"), 2);
  // The offset field "O" resolves to row 0, so the first version points at offset list 0.
  EXPECT_EQ(OffsetListOf(g_VerList[0]), g_aOffsetList[0]);
  EXPECT_EQ(MapTest::narrow(g_VerList[4].name), "1.00.07");
  EXPECT_EQ(g_VerList[4].family[0], 0);
  EXPECT_EQ(g_VerList[4].tree, 0);
}

// For a key ending in a digit, the stored cell id differs from what GetIDByName reports, which is
// 1000 plus the row (1040 for row 40); with a non-digit last character the stored id is also 1000
// plus the row.
TEST_F(ParserTest, RuleCellIdsShiftButNameQueriesDoNot) {
  ASSERT_EQ(ParseCellLine("ID_RULE_X3,Rule,COMBOX,A|B,Reserved", 40), 0);
  EXPECT_EQ(g_aSetting.rows[40].id, 1016);
  EXPECT_EQ(GetIDByName(u"ID_RULE_X3"), 1040);
  ASSERT_EQ(ParseCellLine("ID_RULE_XA,Rule,COMBOX,A|B,Reserved", 41), 0);
  EXPECT_EQ(g_aSetting.rows[41].id, 1041);  // last character not a digit

  // An unknown key gives 1000, the id of row 0, while an unknown tab name gives 0; a null name
  // gives 0 and -1 respectively.
  EXPECT_EQ(GetIDByName(u"NEVER_REGISTERED"), 1000);
  EXPECT_EQ(GetTabIDByName(u"NEVER_REGISTERED"), 0);
  EXPECT_EQ(GetIDByName(nullptr), 0);
  EXPECT_EQ(GetTabIDByName(nullptr), -1);
}

TEST_F(ParserTest, CellFieldsByControlType) {
  ParseRangeLine("0,0,Reserved", 0);
  ParseRangeLine("0,9,Speed", 1);
  // Fields are key, caption, control type, options and parameter name, then type-specific extras;
  // for a combo box the sixth field is the code text.
  ASSERT_EQ(ParseCellLine("ID_A,Speed,COMBOX,Slow|Fast,Speed,0100|0101", 0), 0);
  // For a text input the sixth field becomes the value text and the seventh the code text.
  ASSERT_EQ(ParseCellLine("ID_B,Name,TEXTINPUT,none,Reserved,Hello,CODE", 1), 0);
  ASSERT_EQ(ParseCellLine("ID_C,Pick,COMBOX,none,Reserved", 2), 0);
  // For a numeric input the sixth field is the range text and the seventh the code text.
  ASSERT_EQ(ParseCellLine("ID_D,Count,NUMINPUT,0|80,Speed,48,N48", 3), 0);
  ASSERT_EQ(ParseCellLine("ID_E,Sign,COMBOX,\"Dollar|Yen, Japan|Euro\",Speed", 4), 0);
  // The caption "UNCHANGE PARAM" sets keep_flag on the row.
  ASSERT_EQ(ParseCellLine("ID_F,UNCHANGE PARAM,TEXTINPUT,6,Speed", 5), 0);
  ASSERT_EQ(ParseCellLine("ID_G,Opts,COMBOX,a\x01" "b\x01" "c,Speed", 6), 0);
  ASSERT_EQ(ParseCellLine("ID_H,When,DATETIMEINPUT,none,Reserved", 7), 0);
  // An unknown control type is accepted and stored as kControlOther.
  ASSERT_EQ(ParseCellLine("ID_I,Odd,FANCY,x,Reserved", 8), 0);

  const SettingCell* rows = g_aSetting.rows;
  EXPECT_EQ(rows[0].control_type, kControlCombox);
  EXPECT_EQ(MapTest::narrow(rows[0].options), "Slow|Fast");
  EXPECT_STREQ(rows[0].code_text, "0100|0101");
  EXPECT_EQ(rows[0].param, 1);
  // A combo box gets no range text, so its range_text stays 0.
  EXPECT_EQ(rows[0].range_text, 0u);

  EXPECT_EQ(rows[1].control_type, kControlTextInput);
  EXPECT_EQ(MapTest::narrow(rows[1].options), "none");  // text cells keep "none"
  EXPECT_EQ(MapTest::narrow(rows[1].value_text), "Hello");
  EXPECT_STREQ(rows[1].code_text, "CODE");  // the extra replaces the input

  EXPECT_EQ(rows[2].options[0], 0);  // combo box with "none": empty

  EXPECT_EQ(rows[3].control_type, kControlNumInput);
  // setting_range_text takes the whole rows table together with the row, and returns null where
  // the row has no range text.
  ASSERT_NE(setting_range_text(rows, rows[3]), nullptr);
  EXPECT_EQ(MapTest::narrow(setting_range_text(rows, rows[3])), "48");
  EXPECT_STREQ(rows[3].code_text, "N48");

  EXPECT_EQ(MapTest::narrow(rows[4].options), "Dollar|Yen, Japan|Euro");
  EXPECT_EQ(rows[4].param, 1);
  EXPECT_EQ(rows[5].keep_flag, 1);
  EXPECT_EQ(rows[0].keep_flag, 0);
  EXPECT_EQ(MapTest::narrow(rows[6].options), "a,b\x01" "c");  // only the first 0x01
  EXPECT_EQ(rows[7].control_type, kControlDateTimeInput);
  EXPECT_EQ(rows[8].control_type, kControlOther);
}

TEST_F(ParserTest, TextsConvertFromTheSystemCodePage) {
  // The bytes in this line give the expected characters only under code page 1252, so elsewhere
  // the test is skipped.
  if (kv::text::ansi_codepage_number() != 1252) GTEST_SKIP() << "needs the default code page";
  ASSERT_EQ(ParseCellLine("ID_A,Caf\xE9,COMBOX,\xA5|\x80,P", 0), 0);
  EXPECT_EQ(std::u16string(g_aSetting.rows[0].caption), u"Caf\u00E9");
  EXPECT_EQ(std::u16string(g_aSetting.rows[0].options), u"\u00A5|\u20AC");
}

TEST_F(ParserTest, CellLineWithAMissingFieldIsRejectedAndWritesNothing) {
  // A cell line needs five fields; with four the parser returns -1 before it writes the row or
  // registers the key.
  EXPECT_EQ(ParseCellLine("ID_A,Caption,COMBOX,A|B", 3), -1);
  EXPECT_EQ(g_aSetting.rows[3].id, 0);
  EXPECT_FALSE(NameIndexContains("ID_A"));
  // Quoted options count as one field, so this line is still one field short.
  EXPECT_EQ(ParseCellLine("ID_B,Caption,COMBOX,\"A|B\"", 4), -1);
}

TEST_F(ParserTest, PageCopyRepeatsARunOfRows) {
  for (int r = 0; r < 14; ++r) {
    std::string line = "K" + std::to_string(r) + ",Cap,NUMINPUT,0|9,P," + std::to_string(r);
    ASSERT_EQ(ParseCellLine(line.c_str(), r), 0);
  }
  // K10..K13 is a run of four rows, and three copies write 12 rows starting at row 14, so the call
  // returns 26, the next free row.
  EXPECT_EQ(CopyPageCells("#PAGECOPY#,K10,K13,3", 14), 26);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 4; ++r) {
      const SettingCell& copy = g_aSetting.rows[14 + 4 * c + r];
      const SettingCell& src = g_aSetting.rows[10 + r];
      EXPECT_EQ(copy.id, src.id);
      EXPECT_EQ(copy.range_text, src.range_text);  // shared buffer
    }
  // Row 26 is untouched, so nothing is written past the copies.
  EXPECT_EQ(g_aSetting.rows[26].id, 0);
  EXPECT_EQ(LookupNameIndex("K10"), 10);  // copies are not registered again
  // A reversed run copies nothing and returns the start row unchanged.
  EXPECT_EQ(CopyPageCells("#PAGECOPY#,K13,K10,3", 26), 26);  // last below first
}

TEST_F(ParserTest, TabTreeModuleFamilyAndBarcodeRows) {
  ParseCellLine("ID_A,A,COMBOX,x,P", 5);
  // Tab cells hold cell ids: ID_A at row 5 gives 1005, "none" gives 0, an unknown key gives 1000,
  // and "end" stops the list, so the later ID_A is not stored.
  ASSERT_EQ(ParseTabLine("TAB_X,Page,ID_A,none,ID_UNKNOWN,end,ID_A", 2), 0);
  const ConfTab& tab = g_aConfTabList[2];
  EXPECT_EQ(tab.index, 2);
  EXPECT_EQ(MapTest::narrow(tab.name), "Page");
  EXPECT_EQ(tab.cells[0], 1005);
  EXPECT_EQ(tab.cells[1], 0);
  EXPECT_EQ(tab.cells[2], 1000);  // unknown keys point at row 0
  EXPECT_EQ(tab.cells[3], 0);     // nothing after "end"
  EXPECT_EQ(GetTabIDByName(u"TAB_X"), 2);

  // The rows of tree 1 begin at entry 64 of g_aTreeList; the tab name resolves to its tab index
  // and "none" to -1.
  ParseTreeLine(1, "Entry,TAB_X,1", 0);
  ParseTreeLine(1, "Plain,none,0", 1);
  EXPECT_EQ(g_aTreeList[64].tab, 2);
  EXPECT_EQ(g_aTreeList[64].value, 1);
  EXPECT_EQ(g_aTreeList[65].tab, -1);

  AddNameIndex("V_A", 0);
  AddNameIndex("V_B", 1);
  // The alias "none" leaves the text empty; versions are looked up by name, and "end" closes the
  // list with -1.
  ASSERT_EQ(ParseModuleLine("KESTRAVON A334,none,V_A,V_B,end", 0), 0);
  EXPECT_EQ(MapTest::narrow(g_ZevoModuelList[0].name), "KESTRAVON A334");
  EXPECT_EQ(g_ZevoModuelList[0].alias[0], 0);
  EXPECT_EQ(g_ZevoModuelList[0].versions[1], 1);
  EXPECT_EQ(g_ZevoModuelList[0].versions[2], -1);

  // Each module name is resolved to its module row, with -1 after the last.
  ASSERT_EQ(ParseFullListLine("Kestravon,KESTRAVON A334", 0), 0);
  EXPECT_EQ(g_FullList[0].modules[0], 0);
  EXPECT_EQ(g_FullList[0].modules[1], -1);

  ParseBarcodeLine("Code 128,9", 0);
  EXPECT_EQ(MapTest::narrow(g_BarCode[0].name), "Code 128");
  EXPECT_EQ(g_BarCode[0].value, 9);
}

}  // namespace
