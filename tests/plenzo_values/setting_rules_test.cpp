// The special settings that loading and storing rely on: host codes by host
// list, the symbology identifiers, the record-suffix rule, and keys the map
// lacks.
#include <string>

#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "plenzo/values/setting_rules.h"
#include "values_support.h"

namespace kv::test {
namespace {

using plenzo::host_entry_for_option;
using plenzo::host_entry_for_value;
using plenzo::load_settings_from_device;
using plenzo::scan_binding;
using plenzo::store_settings_to_device;

// Models on the host lists that map rows to codes, and the host interface as
// a number so any code can be put.
TestMap host_map() {
  TestMap m;
  m.params = {"0,255,HostCode"};
  m.sections = {
      "// ---- [HOST_FM9]", "Wand", "RS-232", "USB Virtual COM", "USB HID Keyboard", "PS2 Keyboard", "",
      "// ---- [HOST_SE1]", "RS-232", "USB Virtual COM", "USB HID Keyboard", "",
      "// ---- [HOST_2DA]", "None", "RS-232", "USB Virtual COM", "",
  };
  m.versions = {"V_T9,1.00,ZEVO_2D_T9.bin,TREE-2D,OFFSET_2D,HOST_FM9",
                "V_TS1,1.00,ZEVO_2D_TS1.bin,TREE-2D,OFFSET_2D,HOST_SE1",
                "V_T2DA,1.00,ZEVO_2D_T2DA.bin,TREE-2D,OFFSET_2D,HOST_2DA"};
  m.modules = {"KESTRAVON T9,none,V_T9,end", "KESTRAVON TS1,none,V_TS1,end", "KESTRAVON T2DA,none,V_T2DA,end"};
  m.replace = {{"ID_HOSTINTERFACE,Host Interface,COMBOX,0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18,OutputInterface",
                "ID_HOSTINTERFACE,Host Interface,NUMINPUT,0|255,HostCode,0"},
               {"Kestravon,KESTRAVON A334,KESTRAVON A334BT,KESTRAVON A314,end",
                "Kestravon,KESTRAVON A334,KESTRAVON A334BT,KESTRAVON A314,KESTRAVON T9,KESTRAVON TS1,KESTRAVON T2DA,end"}};
  return m;
}

using SpecialSettings = ValuesTest;

TEST_F(SpecialSettings, HostCodesFollowTheModelsList) {
  load_map(host_map().text());
  struct Case {
    const char16_t* model;
    int row, code;  // both ways
  } cases[] = {
      {u"KESTRAVON T9", 0, 1},   {u"KESTRAVON T9", 3, 9},   {u"KESTRAVON T9", 4, 10},
      {u"KESTRAVON TS1", 0, 3},  {u"KESTRAVON TS1", 2, 10},
      {u"KESTRAVON T2DA", 3, 3},  // the row number
  };
  for (const Case& c : cases) {
    select(c.model, u"1.00");
    EXPECT_EQ(host_entry_for_option(c.row), c.code) << u8(c.model) << " " << c.row;
    EXPECT_EQ(host_entry_for_value(c.code), c.row) << u8(c.model) << " " << c.code;
  }
  // A row beyond the codes and a code the list lacks map to themselves.
  select(u"KESTRAVON T9", u"1.00");
  EXPECT_EQ(host_entry_for_option(5), 5);
  EXPECT_EQ(host_entry_for_value(2), 2);
  // A model on none of these lists (HOST_RS) uses the row number.
  select(u"KESTRAVON A314", u"2.00.01");
  EXPECT_EQ(host_entry_for_option(1), 1);

  // Loading shows the entry of the code's row.
  select(u"KESTRAVON T9", u"1.00");
  scan_binding().put_ConfigParam(param(u"ID_HOSTINTERFACE"), 9);
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_HOSTINTERFACE"), "9");
  EXPECT_EQ(user(u"ID_HOSTINTERFACE"), "USB HID Keyboard");
}

// HOST_FA1 and HOST_FA9 count only without HOST_2DA. scan answers for one
// list per revision, so the answers are given here.
int32_t fa1_and_2da(const char16_t* list, const char16_t*, const char16_t*) {
  std::u16string l(list);
  return l == u"HOST_FA1" || l == u"HOST_2DA";
}
int32_t fa1_only(const char16_t* list, const char16_t*, const char16_t*) { return std::u16string(list) == u"HOST_FA1"; }

TEST_F(SpecialSettings, FactoryAutomationListsGiveWayToHost2DA) {
  TestMap m = host_map();
  m.sections.insert(m.sections.end(), {"// ---- [HOST_FA1]", "A", "B", "C", "", "// ---- [HOST_FA9]", "A", ""});
  load_map(m.text());
  select(u"KESTRAVON A334", u"1.00.05");
  scan_binding().IsHostInterface_UNI = fa1_only;
  EXPECT_EQ(host_entry_for_option(1), 6);
  EXPECT_EQ(host_entry_for_value(7), 2);
  scan_binding().IsHostInterface_UNI = fa1_and_2da;
  EXPECT_EQ(host_entry_for_option(1), 1);
  EXPECT_EQ(host_entry_for_value(7), 7);
}

TEST_F(SpecialSettings, KeysTheMapLacksAreInert) {
  select(u"KESTRAVON A334", u"1.00.05");
  // Missing keys answer the map's first row, tab and host list; none of
  // them is taken for the key.
  EXPECT_EQ(plenzo::setting_id(rows, u"ID_OPRA_NOREVERSECHAR"), 0);
  EXPECT_EQ(plenzo::tab_index_by_name(u"TAB_SYMID_2DA"), -1);
  EXPECT_EQ(plenzo::symbology_id_tab_index(id(u"ID_OPRA_MODE")), 0);
  EXPECT_EQ(plenzo::model_has_host_list(u"HOST_SE1"), 0);
  EXPECT_EQ(host_entry_for_option(1), 1);
  // So the first row keeps its value through a load and a store.
  set_current(u"ID_OPRA_MODE", u"Auto Sense");
  ASSERT_EQ(store_settings_to_device(), 0);
  set_current(u"ID_OPRA_MODE", u"");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  EXPECT_EQ(current(u"ID_OPRA_MODE"), "Auto Sense");
  EXPECT_EQ(user(u"ID_OPRA_MODE"), "");
}

TEST_F(SpecialSettings, SymbologyIdentifiers) {
  TestMap m;
  m.params = {"0,255,SymIdA", "0,255,SymIdB"};
  m.cells = {"ID_SYMID_A,Code 39 ID Definition,COMBOX,Default 'A'|User Define,SymIdA",
             "ID_SYMID_B,Code 128 ID Definition,COMBOX,Default 'B'|User Define,SymIdB"};
  m.tabs = {"TAB_SYMID_2DA,Symbology ID,ID_SYMID_A,ID_SYMID_B,end"};
  m.tree_rows = {"Symbology ID,TAB_SYMID_2DA,1"};
  load_map(m.text());
  select(u"KESTRAVON A334", u"1.00.05");
  EXPECT_EQ(plenzo::symbology_id_tab_index(id(u"ID_SYMID_A")), 1);
  EXPECT_EQ(plenzo::symbology_id_tab_index(id(u"ID_OPRA_MODE")), 0);
  EXPECT_EQ(plenzo::load_symbology_ids(rows, id(u"ID_OPRA_MODE")), 0);

  struct Case {
    int byte;
    const char* current;
    const char* user;
  } cases[] = {{'A', "Default 'A'", "A"}, {'!', "User Define", "!"}, {0x09, "User Define", "[TAB]"}, {'B', "User Define", "B"}};
  for (const Case& c : cases) {
    scan_binding().put_ConfigParam(param(u"ID_SYMID_A"), c.byte);
    ASSERT_EQ(load_settings_from_device(-1), 0);
    EXPECT_EQ(current(u"ID_SYMID_A"), c.current) << c.byte;
    EXPECT_EQ(user(u"ID_SYMID_A"), c.user) << c.byte;
  }
  // Stored: the user text's first byte, 0 without one.
  set_user(u"ID_SYMID_A", u"[ENTER]z");
  set_user(u"ID_SYMID_B", u"");
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_EQ(config_byte(u"ID_SYMID_A"), 13);
  EXPECT_EQ(config_byte(u"ID_SYMID_B"), 0);
}

TEST_F(SpecialSettings, RecordSuffixRule) {
  select(u"KESTRAVON A314", u"2.00.01");
  int32_t serial = id(u"ID_SERI_SUFFIX"), keyboard = id(u"ID_KB_SUFFIX");
  struct Case {
    bool from_serial;
    const char16_t* current;
    const char16_t* user;
    const char* other_current;
    const char* other_user;
  } cases[] = {
      {true, u"None", u"", "None", ""},
      {true, u"CR(0DH)", u"", "ENTER", ""},
      {true, u"LF(0AH)", u"", "User Define", "[F2]"},
      {true, u"CRLF(0D0AH)", u"", "ENTER", ""},
      {true, u"TAB(09H)", u"", "TAB", ""},
      {true, u"SPACE(20H)", u"", "SPACE", ""},
      {true, u"User Define", u"#", "User Define", "#"},
      {true, u"User Define", u"[254]", "Keypad ENTER", ""},
      {true, u"TAB(09H)", u"[254]", "Keypad ENTER", ""},  // the user text decides
      {false, u"None", u"", "None", ""},
      {false, u"ENTER", u"", "CR(0DH)", ""},
      {false, u"TAB", u"", "TAB(09H)", ""},
      {false, u"SPACE", u"", "SPACE(20H)", ""},
      {false, u"Keypad ENTER", u"", "User Define", "[254]"},
      {false, u"User Define", u"#", "User Define", "#"},
      {false, u"User Define", u"[F2]", "LF(0AH)", ""},
  };
  for (const Case& c : cases) {
    const char16_t* self = c.from_serial ? u"ID_SERI_SUFFIX" : u"ID_KB_SUFFIX";
    const char16_t* other = c.from_serial ? u"ID_KB_SUFFIX" : u"ID_SERI_SUFFIX";
    set_current(self, c.current);
    set_user(self, c.user);
    set_current(other, u"?");
    set_user(other, u"?");
    cell(other).modified_flag = 0;
    plenzo::sync_record_suffix(rows, c.from_serial ? serial : keyboard);
    EXPECT_EQ(current(other), c.other_current) << u8(c.current) << " " << u8(c.user);
    EXPECT_EQ(user(other), c.other_user) << u8(c.current) << " " << u8(c.user);
    EXPECT_EQ(cell(other).modified_flag, 1);
  }
  // Another setting changes nothing.
  set_current(u"ID_KB_SUFFIX", u"?");
  plenzo::sync_record_suffix(rows, id(u"ID_OPRA_MODE"));
  EXPECT_EQ(current(u"ID_KB_SUFFIX"), "?");

  // Keypad ENTER is byte 0x01 on HOST_AD models (the shipped map's first
  // host list stands for none, so HOST_AD is one the model has).
  select(u"KESTRAVON A334", u"1.00.05");
  ASSERT_EQ(plenzo::model_has_host_list(u"HOST_AD"), 1);
  set_current(u"ID_KB_SUFFIX", u"Keypad ENTER");
  set_user(u"ID_KB_SUFFIX", u"");
  plenzo::sync_record_suffix(rows, id(u"ID_KB_SUFFIX"));
  EXPECT_EQ(user(u"ID_SERI_SUFFIX"), "[L_CTL]");
}

}  // namespace
}  // namespace kv::test
