// The setting pages' decisions over libscan.so's rows: bounded accessors,
// editor cells, the handler table, the reset after a load and the default
// checks.
#include <gtest/gtest.h>

#include <cstring>

#include "page_support.h"
#include "plenzo/page/setting_access.h"
#include "plenzo/page/setting_widgets.h"
#include "plenzo/values/configuration.h"

namespace kv::test {
namespace {

using plenzo::scan_binding;
using plenzo::scan_tables;

class Widgets : public PageTest {};

// Each ID in 1000 through ID_RULE_MAX_9 must point into the settings row at id - 1000, so 1000
// answers with row 0, the inert entry; IDs below 1000, past the last row or at the int32 limit
// must give null from both accessors.
TEST_F(Widgets, AccessorsAnswerOnlyForTheMapsSettings) {
  const int32_t last = id(u"ID_RULE_MAX_9");
  struct Case {
    int32_t id;
    bool row;
  } cases[] = {{-1, false}, {0, false}, {999, false}, {1000, true}, {id(u"ID_OPRA_MODE"), true},
               {last, true}, {last + 1, false}, {2023, false}, {2024, false}, {INT32_MAX, false}};
  for (const Case& c : cases) {
    // The expected pointer is computed the same way as the accessors' bound: row index id - 1000,
    // or null when the case is outside the map.
    const kv::scan::SettingCell* row = c.row ? scan_tables().settings + (c.id - 1000) : nullptr;
    EXPECT_EQ(plenzo::setting_value_text(c.id), row ? row->value_text : nullptr) << c.id;
    EXPECT_EQ(plenzo::setting_option_text(c.id), row ? row->options : nullptr) << c.id;
  }
  // The last rule row is numeric with a range text of 0 to 7999.
  EXPECT_EQ(u8(plenzo::setting_option_text(id(u"ID_RULE_MAX_9"))), "0|7999");
}

// A walk from row 0 counts every row up to the end row, which follows ID_RULE_MAX_9, so the count
// is that row's index plus one.
TEST_F(Widgets, RowWalksEndAtTheEndRowOrTheTable) {
  int n = 0;
  plenzo::walk_setting_rows(scan_tables().settings, 0, [&](kv::scan::SettingCell&) { ++n; });
  EXPECT_EQ(n, id(u"ID_RULE_MAX_9") - 1000 + 1);
  // A full table has no end row: the walk stops with it.
  static kv::scan::SettingCell full[kv::scan::kSettingRows];
  // Every row gets a nonzero id, 1000 + i, so no row ends the walk and it can only stop at
  // kSettingRows.
  for (int i = 0; i < kv::scan::kSettingRows; ++i) full[i].id = 1000 + i;
  n = 0;
  plenzo::walk_setting_rows(full, 0, [&](kv::scan::SettingCell&) { ++n; });
  EXPECT_EQ(n, kv::scan::kSettingRows);
}

TEST_F(Widgets, EditorCellsByControlType) {
  using plenzo::EditorKind;
  // Each case fixes the editor kind and keep box; a is the length limit for kText rows and the
  // minimum for kNumber rows, b the maximum.
  struct Case {
    const char16_t* key;
    EditorKind kind;
    int32_t a, b;  // maximum length, or the range
    bool keep;
  } cases[] = {
      {u"ID_OPRA_MODE", EditorKind::kCombo, 0, 0, false},
      {u"ID_BT_PINCODE", EditorKind::kText, 8, 0, true},
      {u"ID_BT_DEVNAME_2D", EditorKind::kText, 32, 0, true},
      {u"ID_OPRA_REREAD", EditorKind::kNumber, 0, 255, false},
      {u"ID_C128_MAXLEN", EditorKind::kNumber, 1, 300, false},
      {u"ID_TS_SETDATE", EditorKind::kDateTime, 0, 0, true},
      {u"ID_TS_DATE", EditorKind::kNone, 0, 0, false},
  };
  for (const Case& c : cases) {
    // The third argument is true here; the calls with false below give the first-generation
    // answers.
    const plenzo::EditorCell e = plenzo::editor_cell(rows, id(c.key), true);
    EXPECT_EQ(e.kind, c.kind) << u8(c.key);
    EXPECT_EQ(e.keep_box, c.keep) << u8(c.key);
    if (c.kind == EditorKind::kText) {
      EXPECT_EQ(e.max_length, c.a) << u8(c.key);
    }
    if (c.kind == EditorKind::kNumber) {
      EXPECT_EQ(std::make_pair(e.minimum, e.maximum), std::make_pair(c.a, c.b));
    }
  }
  // First generation: no date-time editor, no keep box but on text rows.
  EXPECT_EQ(plenzo::editor_cell(rows, id(u"ID_TS_SETDATE"), false).kind, EditorKind::kNone);
  // Under false the date-time row loses both its editor and its keep box, while the text rows
  // above kept theirs.
  EXPECT_FALSE(plenzo::editor_cell(rows, id(u"ID_TS_SETDATE"), false).keep_box);
  // "Maximum Length" rows link with the minimum just before them.
  EXPECT_EQ(plenzo::editor_cell(rows, id(u"ID_C39_MAXLEN"), true).partner, id(u"ID_C39_MINLEN"));
  EXPECT_EQ(plenzo::editor_cell(rows, id(u"ID_RULE_MAX_3"), true).partner, id(u"ID_RULE_MIN_3"));
  // Minimum rows and plain number rows have no partner, shown as 0.
  EXPECT_EQ(plenzo::editor_cell(rows, id(u"ID_C39_MINLEN"), true).partner, 0);
  EXPECT_EQ(plenzo::editor_cell(rows, id(u"ID_OPRA_REREAD"), true).partner, 0);
}

// The map's range 0|8000 gives a maximum of 8000 with true; with false the maximum drops to 98 and
// the row's current text, set to 8000 first, is rewritten to 98.
TEST_F(Widgets, FirstGenerationCapsEightThousand) {
  TestMap m;
  m.cells = {"ID_T_LEN,Maximum Length,NUMINPUT,0|8000,Reserved0,8000"};
  load_map(m.text());
  set_current(u"ID_T_LEN", u"8000");
  plenzo::EditorCell e = plenzo::editor_cell(rows, id(u"ID_T_LEN"), true);
  EXPECT_EQ(e.maximum, 8000);
  EXPECT_EQ(current(u"ID_T_LEN"), "8000");
  // This call changes the row as well as the returned cell.
  e = plenzo::editor_cell(rows, id(u"ID_T_LEN"), false);
  EXPECT_EQ(e.maximum, 98);
  EXPECT_EQ(current(u"ID_T_LEN"), "98") << "the row itself";
}

// Handlers are picked in table order by key, tab and the last flag; each case lists every handler
// expected, in order, with an empty list where none applies.
TEST_F(Widgets, HandlerTableFirstMatchInOrder) {
  TestMap m;
  m.cells = {
      "ID_OPRA_ILL,Illumination Mode,COMBOX,Off|User Define,Reserved0",
      "ID_GS1_EN,GS1 DataBar,COMBOX,Disable|Enable,Reserved0",
      "ID_OPRA_BUZZER,Buzzer,COMBOX,Off|User Define,Reserved0",
      "ID_BT_HIDTRANSDLY,HID Delay,COMBOX,0 ms|10 ms,Reserved0",
      "ID_T_SYM,Symbology,COMBOX,Off|On,Reserved0",
  };
  // The tab holds ID_READABLE and ID_T_SYM, so the first two cases pass sym2 as their tab;
  // ID_T_SYM with tab 0 gets nothing.
  m.tabs = {"TAB_SYM_ENABLE_2D2,Symbologies 2,ID_READABLE,ID_T_SYM,end"};
  load_map(m.text());
  const int sym2 = tab(u"TAB_SYM_ENABLE_2D2");
  using H = plenzo::SettingHandler;
  struct Case {
    const char16_t* key;
    int tab;
    bool second;
    std::vector<H> expect;
  } cases[] = {
      {u"ID_READABLE", sym2, true, {H::kSymbologyToggled}},  // before the tab's entry
      {u"ID_T_SYM", sym2, true, {H::kReadableToggled}},
      {u"ID_T_SYM", 0, true, {}},
      {u"ID_OPRA_ILL", 0, true, {}},  // "none" wins over its "User Define"
      {u"ID_OPRA_ILL", 0, false, {H::kSettingCellClicked}},
      {u"ID_OPRA_MODE", 0, true, {H::kOperationModeChanged}},
      {u"ID_OPRA_MODE", 0, false, {}},
      {u"ID_DW_RULE", 0, true, {H::kRuleCountChanged}},
      {u"ID_RULE_TRANS", 0, true, {H::kTransmissionCell}},
      {u"ID_RULE_TRANS_1", 0, true, {H::kTransmissionCell}},  // rule 2's row: the same editor
      {u"ID_OPRA_FIXDURA", 0, false, {H::kDurationChoice}},
      {u"ID_GS1_EN", 0, true, {H::kGs1DatabarChanged}},
      {u"ID_C25_EN", 0, true, {H::kCode25Changed}},
      {u"ID_KB_SUFFIX", 0, true, {H::kSettingCellClicked, H::kSuffixRowChanged}},
      {u"ID_PREAM", 0, true, {H::kSettingCellClicked}},
      {u"ID_OPRA_BUZZER", 0, true, {H::kOkNgBeepChanged}},
      {u"ID_OPRA_BUZZER", 0, false, {H::kSettingCellClicked}},  // first generation: "User Define" first
      {u"ID_BT_HIDTRANSDLY", 0, true, {}},
      {u"ID_BT_HIDTRANSDLY", 0, false, {H::kSettingCellClicked}},
      {u"ID_HOSTINTERFACE", 0, true, {}},
  };
  for (const Case& c : cases) {
    // A setting can get more than one handler, e.g. ID_KB_SUFFIX gets the cell click and then the
    // suffix handler.
    const plenzo::SettingHandlers h = plenzo::setting_handlers(rows, id(c.key), c.tab, c.second);
    EXPECT_EQ(h.handlers, c.expect) << u8(c.key) << " " << c.second;
  }
  // The rule-count handler acts on the tab panel rather than on a cell.
  EXPECT_EQ(plenzo::setting_handlers(rows, id(u"ID_DW_RULE"), 0, true).target, plenzo::HandlerTarget::kTabPanel);
  EXPECT_STREQ(plenzo::handler_name(H::kSuffixRowChanged), "on_suffix_row_changed");
  // Keys the map lacks match nothing, and neither does the "no setting" row.
  EXPECT_TRUE(plenzo::setting_handlers(rows, 1000, sym2, true).handlers.empty());
}

// Sets up rule pages, a batch page and rule, batch and keep state that differ from their initial
// values, so refresh_after_load is seen to reset each of them.
TEST_F(Widgets, RefreshAfterLoadResetsRulesAndBatchAndKeepFlags) {
  TestMap m;
  m.cells = {"ID_BT_DEVNAME,Bluetooth Name,TEXTINPUT,16,BTDevName"};
  load_map(m.text());
  select(u"KESTRAVON A334", u"1.00.05");
  MemoryTabPages pages;
  // refresh_after_load reaches the tab panel through this pointer; the last expectation depends on
  // it.
  page.pages = &pages;
  for (const char16_t* t : {u"TAB_OPRA", u"TAB_DW_ST", u"TAB_RULE1", u"TAB_RULE2"}) pages.build(tab(t), -1);
  pages.pages.push_back({u"Batch Reading", true});

  set_current(u"ID_DW_RULE", u"Rule 2");
  // Both flags are cleared so that seeing 1 afterwards shows the refresh set them.
  cell(u"ID_DW_RULE").modified_flag = 0;
  cell(u"ID_DW_RULE").default_flag = 0;
  set_current(u"ID_RULE_ASCIIRNG_1", u"Numeric");
  set_user(u"ID_RULE_BARCODE", u"(Code 39) ");
  set_current(u"ID_RULE_MAX_1", u"12");
  // This row already holds its initial text, so its modified flag must stay 0.
  set_current(u"ID_RULE_MIN_9", u"0");  // already its initial text
  set_user(u"ID_BATRULE_LEN", u"12");
  // Copies taken before the refresh, compared byte for byte or by value afterwards.
  const kv::scan::SettingCell trigger = cell(u"ID_OPRA_MODE");
  const kv::scan::SettingCell none = scan_tables().settings[0];
  // Clears both flags on every rule row, from ID_RULE_BARCODE through ID_RULE_MAX_9.
  for (int i = id(u"ID_RULE_BARCODE") - 1000; i <= id(u"ID_RULE_MAX_9") - 1000; ++i) {
    scan_tables().settings[i].modified_flag = 0;
    scan_tables().settings[i].default_flag = 0;
  }
  // Clears the keep flags of the four rows the refresh is expected to set back to 1.
  for (const char16_t* k : {u"ID_TS_SETDATE", u"ID_BT_PINCODE", u"ID_BT_DEVNAME", u"ID_BT_DEVNAME_2D"})
    cell(k).keep_flag = 0;

  plenzo::refresh_after_load();

  // The rule count returns to "No Rule" and is marked modified and default.
  EXPECT_EQ(current(u"ID_DW_RULE"), "No Rule");
  EXPECT_EQ(cell(u"ID_DW_RULE").modified_flag, 1);
  EXPECT_EQ(cell(u"ID_DW_RULE").default_flag, 1);
  EXPECT_EQ(current(u"ID_RULE_ASCIIRNG_1"), "All");
  EXPECT_EQ(cell(u"ID_RULE_ASCIIRNG_1").modified_flag, 1);
  EXPECT_EQ(user(u"ID_RULE_BARCODE"), "");
  // The rule maximum goes back to 7999, the top of its 0|7999 range.
  EXPECT_EQ(current(u"ID_RULE_MAX_1"), "7999");
  EXPECT_EQ(cell(u"ID_RULE_MAX_1").modified_flag, 1);
  EXPECT_EQ(cell(u"ID_RULE_MIN_9").modified_flag, 0) << "already at its initial text";
  // Every rule row ends at its default with no display text, and each combo row's current text
  // equals its first option field.
  for (int i = id(u"ID_RULE_BARCODE") - 1000; i <= id(u"ID_RULE_MAX_9") - 1000; ++i) {
    const kv::scan::SettingCell& c = scan_tables().settings[i];
    EXPECT_EQ(c.default_flag, 1) << i;
    EXPECT_EQ(c.display_text[0], 0) << i;
    const auto f = plenzo::option_fields(c);
    if (c.control_type == kv::scan::kControlCombox) {
      EXPECT_EQ(plenzo::current_text(c), f[0]) << i;
    }
  }
  EXPECT_EQ(user(u"ID_BATRULE_LEN"), "") << "the batch elements are cleared";
  for (const char16_t* k : {u"ID_TS_SETDATE", u"ID_BT_PINCODE", u"ID_BT_DEVNAME", u"ID_BT_DEVNAME_2D"})
    EXPECT_EQ(cell(k).keep_flag, 1) << u8(k);
  // Settings before the rules stay; ID_GS1_EN, which this map lacks, writes
  // nothing into the "no setting" row.
  EXPECT_EQ(u8(cell(u"ID_OPRA_MODE").value_text), u8(trigger.value_text));
  // Row 0 must match the copy exactly.
  EXPECT_EQ(std::memcmp(&scan_tables().settings[0], &none, sizeof none), 0);
  // Rule 1, Rule 2 and Batch Reading are removed; Trigger and Data Formatting stay.
  EXPECT_EQ(pages.titles(), "Trigger|Data Formatting") << "rule pages and the batch page go";
}

// The refresh sets GS1 DataBar to Enable even when it was Disable before.
TEST_F(Widgets, GsOneDataBarReadsEnableAfterALoad) {
  TestMap m;
  m.cells = {"ID_GS1_EN,GS1 DataBar,COMBOX,Disable|Enable,Reserved0"};
  load_map(m.text());
  set_current(u"ID_GS1_EN", u"Disable");
  plenzo::refresh_after_load();
  EXPECT_EQ(current(u"ID_GS1_EN"), "Enable");
}

// ---- default checks -------------------------------------------------------------------------

class DefaultChecks : public PageTest {
 protected:
  // Moves a parameter off the scanner's default in the current image.
  void change(const char16_t* key) {
    // Writes 1 when the low byte read is 0 and 0 otherwise, e.g. 5 becomes 0, so the stored value
    // always differs from the one read.
    const int p = param(key);
    const int v = scan_binding().get_ConfigParam(p) & 0xFF;
    scan_binding().put_ConfigParam(p, v == 0 ? 1 : 0);
  }
};

// Only host and Bluetooth settings count: a changed beeper pitch leaves 0, a changed host
// interface gives 1.
TEST_F(DefaultChecks, InterfaceDigitCountsHostAndBluetoothSettingsOnly) {
  EXPECT_EQ(plenzo::has_changed_interface_settings(), 0);
  change(u"ID_BEEP_PITCH");  // off its default, but no interface setting
  EXPECT_EQ(plenzo::has_changed_interface_settings(), 0);
  change(u"ID_HOSTINTERFACE");
  EXPECT_EQ(plenzo::has_changed_interface_settings(), 1);

  // Selecting the A334BT at 3.00 answers 0 again before any change is made there.
  select(u"KESTRAVON A334BT", u"3.00");
  EXPECT_EQ(plenzo::has_changed_interface_settings(), 0);
  change(u"ID_BT_RSSI");
  EXPECT_EQ(plenzo::has_changed_interface_settings(), 1);

  // The library not knowing a setting (-1) counts as the default.
  scan_binding().IfDefaultValue = [](int32_t, int32_t) -> int32_t { return -1; };
  // With both hooks answering -1, the changes already made are no longer counted.
  scan_binding().IfDefaultValueByName = [](const char16_t*, int32_t) -> int32_t { return -1; };
  EXPECT_EQ(plenzo::has_changed_interface_settings(), 0);
  // No tab list: 0.
  plenzo::set_current_configuration(u"KESTRAVON A999", u"1.00.05");
  // A model with no tab list answers 0.
  EXPECT_EQ(plenzo::has_changed_interface_settings(), 0);
}

// The hook lambdas capture nothing, so they record each question into this global.
std::vector<std::string> g_asked;

// Each setting must ask exactly one hook once: by name with a width, or by parameter index with a
// width. The same key can ask either way, e.g. ID_SERI_HANDSHAK asks by name with width 3 for the
// list check and by index with width 1 otherwise; number rows ask width 1 for 0|255 and 2 for
// 1|300.
TEST_F(DefaultChecks, TheDefaultRuleAsksTheLibraryPerSetting) {
  TestMap m;
  m.cells = {"ID_SERI_HANDSHAK,Handshake,COMBOX,Off|On,UARTRTSCTSOnOff"};
  load_map(m.text());
  scan_binding().IfDefaultValue = [](int32_t p, int32_t w) -> int32_t {
    g_asked.push_back("index " + std::to_string(p) + " " + std::to_string(w));
    return 1;
  };
  scan_binding().IfDefaultValueByName = [](const char16_t* n, int32_t w) -> int32_t {
    g_asked.push_back(u8(n) + " " + std::to_string(w));
    return 0;
  };
  struct Case {
    const char16_t* key;
    bool for_list;
    std::string asked;
  } cases[] = {
      {u"ID_OPRA_EFIXNGMSG", false, "eFixNGMsg 16"},
      {u"ID_SERIALTRIGGEROFF", false, "SerialTriggerOff 16"},
      {u"ID_PREAM", false, "Preamble 16"},
      {u"ID_SERI_SUFFIX", false, "RecordSuffix0 2"},
      {u"ID_KB_SUFFIX", false, "RecordSuffix0 2"},
      {u"ID_BT_DEVNAME_2D", false, "BTDevName2D 32"},
      {u"ID_SERI_HANDSHAK", true, "UARTRTSCTSOnOff 3"},
      {u"ID_SERI_HANDSHAK", false, "index " + std::to_string(param(u"ID_SERI_HANDSHAK")) + " 1"},
      {u"ID_BT_PINCODE", false, "index " + std::to_string(param(u"ID_BT_PINCODE")) + " 8"},
      {u"ID_OPRA_REREAD", false, "index " + std::to_string(param(u"ID_OPRA_REREAD")) + " 1"},   // 0|255
      {u"ID_C128_MAXLEN", false, "index " + std::to_string(param(u"ID_C128_MAXLEN")) + " 2"},   // 1|300
      {u"ID_OPRA_MODE", false, "index " + std::to_string(param(u"ID_OPRA_MODE")) + " 1"},
  };
  for (const Case& c : cases) {
    g_asked.clear();
    plenzo::setting_default_test(rows, id(c.key), c.for_list);
    // A second question or none at all fails the case.
    EXPECT_EQ(g_asked, std::vector<std::string>{c.asked}) << u8(c.key);
  }
}

// The check sets default_flag to 0 for rows off their default and 1 for the others; on a rule tab
// it looks at the user text, so a non-empty text counts as a change and an empty one does not.
TEST_F(DefaultChecks, AtDefaultFlagsFollowTheRuleAndOnRuleTabsTheUserText) {
  TestMap m;
  m.tree_rows = {"Rule 1,TAB_RULE1,0"};
  load_map(m.text());
  select(u"KESTRAVON A334", u"1.00.05");
  change(u"ID_BEEP_PITCH");
  set_user(u"ID_RULE_ASCIIRNG", u"(1~5) ");
  set_user(u"ID_RULE_ORG", u"");
  cell(u"ID_OPRA_MODE").default_flag = 0;
  // ID_OPRA_MODE had its flag cleared above, so seeing 1 afterwards shows the check wrote it.
  plenzo::is_setting_changed(0);
  EXPECT_EQ(cell(u"ID_BEEP_PITCH").default_flag, 0);
  EXPECT_EQ(cell(u"ID_OPRA_MODE").default_flag, 1);
  EXPECT_EQ(cell(u"ID_RULE_ASCIIRNG").default_flag, 0) << "a user text on a rule tab is a change";
  EXPECT_EQ(cell(u"ID_RULE_ORG").default_flag, 1);
  // Clears the rule text set above.
  set_user(u"ID_RULE_ASCIIRNG", u"");
  // No tab list: nothing changes.
  plenzo::set_current_configuration(u"KESTRAVON A999", u"1.00.05");
  // 7 is neither 0 nor 1, so finding it unchanged shows the check wrote no row.
  cell(u"ID_OPRA_MODE").default_flag = 7;
  plenzo::is_setting_changed(0);
  EXPECT_EQ(cell(u"ID_OPRA_MODE").default_flag, 7);
}

}  // namespace
}  // namespace kv::test
