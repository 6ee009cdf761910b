// The first-generation builds through libscanvira.so: their own mode
// conversions, the reverse characters that the configuration byte turns
// off, one byte for every length, the batch page stored with the rest, and
// no at-default preset, clock or readability rows.
#include <string>
#include <vector>

#include "plenzo/rules/rule_list_codec.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "plenzo/values/setting_rules.h"
#include "values_support.h"

namespace kv::test {
namespace {

using plenzo::load_settings_from_device;
using plenzo::scan_binding;
using plenzo::store_settings_to_device;

// Builds the map these tests load: each param line gives a range and a name, each cell gives key,
// caption, control, options and param (the length row adds 2000 as its default), each tab lists
// the cell keys of one page up to "end", and the tree rows name the pages.
TestMap first_generation_map() {
  TestMap m;
  m.params = {"0,255,ModeL", "0,255,ModeSe", "0,255,ModeFm", "0,255,ModePfbt", "0,255,ModeBt",
              "0,255,NoReverseChar", "0,255,ReverseChar", "0,255,ReverseCfg", "1,2000,LongMaxLength",
              "0,255,BatchOption", "0,255,SymIdA"};
  m.cells = {
      "ID_OPRA_MODE_L,Laser Mode,COMBOX,M0|M1|M2|M3|M4,ModeL",
      "ID_OPRA_MODE_SE,SE Mode,COMBOX,M0|M1|M2|M3|M4|M5,ModeSe",
      "ID_OPRA_MODE_FM,FM Mode,COMBOX,M0|M1|M2|M3|M4,ModeFm",
      "ID_OPRA_MODE_PFBT,PFBT Mode,COMBOX,M0|M1,ModePfbt",
      "ID_OPRA_MODE_BT,BT Mode,COMBOX,M0|M1,ModeBt",
      "ID_OPRA_NOREVERSECHAR,No Reverse Character,COMBOX,None|Standard|User Define,NoReverseChar",
      "ID_OPRA_REVERSECHAR,Reverse Character,COMBOX,None|Standard|User Define,ReverseChar",
      "ID_OPRA_REVERSECHARCFG,Reverse Configuration,COMBOX,Off|Mode 1|Mode 2|Mode 3,ReverseCfg",
      "ID_LONG_MAXLEN,Long Maximum Length,NUMINPUT,1|2000,LongMaxLength,2000",
      "ID_BATCH_OPTION,Batch Option,COMBOX,A|B|C,BatchOption",
      "ID_SYMID_A,Code 39 ID Definition,COMBOX,Default 'A'|User Define,SymIdA",
  };
  m.tabs = {
      "TAB_VALUES,Values,ID_OPRA_MODE_L,ID_OPRA_MODE_SE,ID_OPRA_MODE_FM,ID_OPRA_MODE_PFBT,ID_OPRA_MODE_BT,"
      "ID_OPRA_NOREVERSECHAR,ID_OPRA_REVERSECHAR,ID_OPRA_REVERSECHARCFG,ID_LONG_MAXLEN,ID_BT_DEVNAME_2D,end",
      "TAB_BATCH_VALUES,Batch Values,ID_BATCH_OPTION,end",
      "TAB_SYMID_2D,Symbology ID,ID_SYMID_A,end",
  };
  m.tree_rows = {"Values,TAB_VALUES,1", "Batch Reading,TAB_BATCH_VALUES,0", "2D Codes,TAB_SYM_2D,0",
                 "Date and Time,TAB_TIME,0", "Symbology ID,TAB_SYMID_2D,0"};
  return m;
}

class FirstGeneration : public ValuesTest {
 protected:
  void use_map() {
    // The true flag binds the first-generation library, as the later call with false for the
    // second generation shows; the model and revision are then chosen against this map.
    use_library(true, first_generation_map().text());
    select(u"KESTRAVON F384", u"2.00");
  }
  // Writes a raw library value into the key's parameter, so a following load reads it as if the
  // device held it.
  void put(const char16_t* key, int v) { scan_binding().put_ConfigParam(param(key), v); }
};

// Load and store tables disagree on purpose: SE value 8 loads as option 5 and option 5 stores 8,
// but option 4 of SE stores 5; PFBT options 0 and 1 both store 1, and BT option 0 stores 1
// although value 2 loads as option 1.
TEST_F(FirstGeneration, ModesConvertTheirOwnWay) {
  use_map();
  struct Case {
    const char16_t* key;
    int library, option;
  } loads[] = {
      {u"ID_OPRA_MODE_L", 3, 3},  {u"ID_OPRA_MODE_L", 8, 4},  {u"ID_OPRA_MODE_SE", 5, 4}, {u"ID_OPRA_MODE_SE", 8, 5},
      {u"ID_OPRA_MODE_SE", 2, 2}, {u"ID_OPRA_MODE_FM", 1, 0}, {u"ID_OPRA_MODE_FM", 5, 3}, {u"ID_OPRA_MODE_FM", 8, 4},
      {u"ID_OPRA_MODE_PFBT", 1, 0}, {u"ID_OPRA_MODE_PFBT", 0, 0}, {u"ID_OPRA_MODE_BT", 2, 1},
  };
  for (const Case& c : loads) {
    put(c.key, c.library);
    ASSERT_EQ(load_settings_from_device(-1), 0);
    EXPECT_EQ(plenzo::stored_option_index(cell(c.key)), c.option) << u8(c.key) << " " << c.library;
  }
  Case stores[] = {
      {u"ID_OPRA_MODE_L", 8, 4},  {u"ID_OPRA_MODE_L", 2, 2},  {u"ID_OPRA_MODE_SE", 5, 4}, {u"ID_OPRA_MODE_SE", 8, 5},
      {u"ID_OPRA_MODE_FM", 1, 0}, {u"ID_OPRA_MODE_FM", 5, 3}, {u"ID_OPRA_MODE_FM", 8, 4}, {u"ID_OPRA_MODE_PFBT", 1, 0},
      {u"ID_OPRA_MODE_PFBT", 1, 1}, {u"ID_OPRA_MODE_BT", 1, 0},
  };
  for (const Case& c : stores) {
    plenzo::set_setting_value(id(c.key), c.option);
    // 0x44 is put first so a store that leaves the byte alone cannot pass by matching the old
    // value.
    put(c.key, 0x44);
    ASSERT_EQ(store_settings_to_device(), 0);
    EXPECT_EQ(config_byte(c.key), c.library) << u8(c.key) << " option " << c.option;
  }
}

// Bit 0x08 of the configuration byte turns the no-reverse character off and bit 0x10 the reverse
// one; otherwise 'S' reads as Standard, and any other byte, 0 included, as a user text.
TEST_F(FirstGeneration, ReverseCharactersFollowTheConfigurationByte) {
  use_map();
  struct Case {
    int c, cfg;
    const char* no_reverse;
    const char* user;
  } cases[] = {
      {'S', 0, "Standard", ""},
      {0, 0, "User Define", "[NUL]"},  // 0 is a character here
      {'#', 0, "User Define", "#"},
      {'#', 0x08, "None", ""},         // switched off by the configuration
      {'S', 0x10, "Standard", ""},     // the other one's bit
  };
  for (const Case& k : cases) {
    put(u"ID_OPRA_NOREVERSECHAR", k.c);
    put(u"ID_OPRA_REVERSECHARCFG", k.cfg);
    ASSERT_EQ(load_settings_from_device(-1), 0);
    EXPECT_EQ(current(u"ID_OPRA_NOREVERSECHAR"), k.no_reverse) << k.c << " " << k.cfg;
    EXPECT_EQ(user(u"ID_OPRA_NOREVERSECHAR"), k.user) << k.c << " " << k.cfg;
  }
  put(u"ID_OPRA_REVERSECHAR", 'Q');
  put(u"ID_OPRA_REVERSECHARCFG", 0x10);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  // With 0x10 set, 'Q' still reads as None, because the bit overrides the character.
  EXPECT_EQ(current(u"ID_OPRA_REVERSECHAR"), "None");

  // "None" is stored as 0 here, and the configuration byte takes its bits.
  set_current(u"ID_OPRA_NOREVERSECHAR", u"None");
  set_user(u"ID_OPRA_NOREVERSECHAR", u"");
  set_current(u"ID_OPRA_REVERSECHAR", u"Standard");
  set_user(u"ID_OPRA_REVERSECHAR", u"");
  set_current(u"ID_OPRA_REVERSECHARCFG", u"Mode 2");
  // 0x55 shows whether the store really writes 0 for None.
  put(u"ID_OPRA_NOREVERSECHAR", 0x55);
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_EQ(config_byte(u"ID_OPRA_NOREVERSECHAR"), 0);
  EXPECT_EQ(config_byte(u"ID_OPRA_REVERSECHAR"), 'X');
  // Mode 2 gives the low bits 0x02; None on the no-reverse row adds 0x08. The expected byte is
  // 0x2A in all.
  EXPECT_EQ(config_byte(u"ID_OPRA_REVERSECHARCFG"), 0x02 | 0x08 | 0x20);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_OPRA_NOREVERSECHAR"), "None");
  EXPECT_EQ(current(u"ID_OPRA_REVERSECHAR"), "Standard");
}

// Puts are recorded so the test can see which library calls the store makes and what name bytes it
// passes.
TEST_F(FirstGeneration, LengthsTakeOneByteAndTheBatchPageIsStored) {
  use_map();
  PutRecord& rec = record_puts();
  set_current(u"ID_LONG_MAXLEN", u"200");
  set_current(u"ID_BATCH_OPTION", u"C");
  set_current(u"ID_BT_DEVNAME_2D", u"Kv-1");
  ASSERT_EQ(store_settings_to_device(), 0);
  // 200 fits one byte, and the first generation writes lengths with put_ConfigParam even though
  // the range runs to 2000.
  EXPECT_FALSE(rec.called("Put2ByteParam"));
  EXPECT_EQ(config_byte(u"ID_LONG_MAXLEN"), 200);
  EXPECT_EQ(config_byte(u"ID_BATCH_OPTION"), 2);
  // The name goes with zeros after it.
  EXPECT_EQ(hex_of(rec.devname.data(), 8), "4B 76 2D 31 00 00 00 00");
  // The name field is 32 bytes; the last one stays zero.
  EXPECT_EQ(rec.devname[31], 0);
  // Clearing the text first proves the 200 comes from the load, not from the row.
  set_current(u"ID_LONG_MAXLEN", u"");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_LONG_MAXLEN"), "200");

  // The second generation leaves the batch page to the batch page.
  use_library(false, first_generation_map().text());
  select(u"KESTRAVON A334", u"1.00.05");
  // The library holds 1 and the row says C; after the store the byte is still 1, so this value
  // pass leaves the batch page untouched.
  put(u"ID_BATCH_OPTION", 1);
  set_current(u"ID_BATCH_OPTION", u"C");
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_EQ(config_byte(u"ID_BATCH_OPTION"), 1);
}

// The first-generation load leaves the default flag, the readability text, the clock text and its
// modified flag as they were.
TEST_F(FirstGeneration, NoPresetsClockOrReadability) {
  use_map();
  cell(u"ID_OPRA_REVERSECHARCFG").default_flag = 7;  // a row without a default test
  set_current(u"ID_READABLE", u"x");
  set_current(u"ID_TS_SETDATE", u"y");
  cell(u"ID_TS_SETDATE").modified_flag = 0;
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(cell(u"ID_OPRA_REVERSECHARCFG").default_flag, 7);
  EXPECT_EQ(current(u"ID_READABLE"), "x");
  EXPECT_EQ(current(u"ID_TS_SETDATE"), "y");
  EXPECT_EQ(cell(u"ID_TS_SETDATE").modified_flag, 0);
}

TEST_F(FirstGeneration, RulesAndIdentifiersThroughScanvira) {
  use_map();
  // The first-generation binding has no batch-rule entry, so the rules go through another path.
  ASSERT_EQ(scan_binding().get_BatchRule, nullptr);
  plenzo::set_setting_value(id(u"ID_DW_RULE"), 1);
  set_user(u"ID_SYMID_A", u"!");
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_EQ(config_byte(u"ID_SYMID_A"), '!');
  plenzo::set_setting_value(id(u"ID_DW_RULE"), 0);
  set_user(u"ID_SYMID_A", u"");
  // The load sets the rule count back to 1 even though ID_DW_RULE was set to 0 just before it, and
  // the '!' byte reads back as a user text.
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(plenzo::rule_count(rows), 1);
  EXPECT_EQ(current(u"ID_SYMID_A"), "User Define");
  EXPECT_EQ(user(u"ID_SYMID_A"), "!");
}

}  // namespace
}  // namespace kv::test
