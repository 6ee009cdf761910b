// What the configuration page needs of the shipped map: inert first
// entries for keys the map lacks, the rule tabs after every tab the trees
// name, the rule and batch rows last, the Bluetooth markers, picture file
// names and "above" versions the tab-list lookup can match.
#include <gtest/gtest.h>

#include <cstring>

#include "page_support.h"
#include "plenzo/page/setting_access.h"
#include "plenzo/values/configuration.h"

namespace kv::test {
namespace {

using plenzo::scan_binding;
using plenzo::scan_tables;

class ShippedMap : public PageTest {};

TEST_F(ShippedMap, KeysTheMapLacksResolveToInertEntries) {
  const auto& b = scan_binding();
  EXPECT_EQ(b.GetIDByName(u"ID_NO_SUCH_SETTING"), 1000);
  const kv::scan::SettingCell& none = scan_tables().settings[0];
  EXPECT_EQ(none.param, 0);
  EXPECT_EQ(none.options[0], 0);
  EXPECT_EQ(b.GetTabIDByName(u"TAB_NO_SUCH_TAB"), 0);
  const kv::scan::ConfTab& tab0 = scan_tables().tabs[0];
  EXPECT_EQ(tab0.cells[0], 0) << "the first tab holds no setting";
  // No tab, tree row or version uses the first entries.
  for (int t = 1; t < kv::scan::kConfTabRows && scan_tables().tabs[t].name[0]; ++t) {
    for (int c = 0; c < 64 && scan_tables().tabs[t].cells[c]; ++c) EXPECT_NE(scan_tables().tabs[t].cells[c], 1000) << t;
  }
  for (int r = 0; r < kv::scan::kTreeCount * kv::scan::kTreeRows; ++r) {
    if (scan_tables().trees[r].text[0] != 0) {
      EXPECT_NE(scan_tables().trees[r].tab, 0) << r;
    }
  }
  for (const char16_t* model : {u"KESTRAVON A334", u"KESTRAVON A334BT", u"KESTRAVON A314"})
    for (const char16_t* revision : {u"1.00.05", u"3.00", u"2.00.01", u"1.00.07"})
      EXPECT_EQ(b.IsHostInterface_UNI(u"HOST_NO_SUCH_LIST", model, revision), 0) << u8(model) << " " << u8(revision);
  EXPECT_EQ(b.IsHostInterface_UNI(u"HOST_AD", u"KESTRAVON A334", u"1.00.05"), 1);
  EXPECT_EQ(plenzo::tab_index_by_name(u"TAB_OPRA"), b.GetTabIDByName(u"TAB_OPRA"));
}

TEST_F(ShippedMap, RuleTabsFollowEveryTreeTabAndRuleRowsComeLast) {
  const auto& b = scan_binding();
  const int dw = b.GetTabIDByName(u"TAB_DW_ST"), rule1 = b.GetTabIDByName(u"TAB_RULE1"),
            rule0 = b.GetTabIDByName(u"TAB_RULE0");
  EXPECT_GT(dw, 0);
  EXPECT_EQ(rule0 - rule1, 9);
  for (int k = 2; k <= 9; ++k) EXPECT_EQ(b.GetTabIDByName((u"TAB_RULE" + u16(std::to_string(k))).c_str()), rule1 + k - 1);
  EXPECT_EQ(u8(scan_tables().tabs[dw].name), "Data Formatting");
  EXPECT_EQ(scan_tables().tabs[dw].cells[0], b.GetIDByName(u"ID_DW_RULE"));
  for (int r = 0; r < kv::scan::kTreeCount * kv::scan::kTreeRows; ++r) EXPECT_LT(scan_tables().trees[r].tab, rule1) << r;
  // ID_DW_RULE offers one option per rule tab.
  EXPECT_EQ(plenzo::option_fields(scan_tables().settings[b.GetIDByName(u"ID_DW_RULE") - 1000]).size(), 11u);

  // Rule rows, then nothing: ID_RULE_MAX_9 is the last setting.
  const int last = b.GetIDByName(u"ID_RULE_MAX_9") - 1000;
  EXPECT_EQ(scan_tables().settings[last + 1].id, 0);
  const int rules = b.GetIDByName(u"ID_RULE_BARCODE") - 1000;
  EXPECT_EQ(last - rules + 1, 80);
  EXPECT_LT(b.GetIDByName(u"ID_BATRULE_CHAR"), b.GetIDByName(u"ID_RULE_BARCODE"));
  for (const char16_t* key : {u"ID_HOSTINTERFACE", u"ID_TS_SETDATE", u"ID_BT_RADIOBEEP", u"ID_DW_RULE"})
    EXPECT_LT(b.GetIDByName(key), b.GetIDByName(u"ID_BATRULE_NAME")) << u8(key);
}

TEST_F(ShippedMap, BluetoothSettingsLieBetweenTheirMarkers) {
  const auto& b = scan_binding();
  const int from = b.GetIDByName(u"ID_BT_AUTOPW"), to = b.GetIDByName(u"ID_WAND_EMUL");
  ASSERT_GT(from, 1000);
  const int bt = b.GetTabIDByName(u"TAB_BT");
  for (int c = 0; c < 64 && scan_tables().tabs[bt].cells[c]; ++c) {
    EXPECT_GT(scan_tables().tabs[bt].cells[c], from);
    EXPECT_LT(scan_tables().tabs[bt].cells[c], to);
  }
  EXPECT_LT(b.GetIDByName(u"ID_HOSTINTERFACE"), from);
  EXPECT_GT(b.GetIDByName(u"ID_TS_SETDATE"), to);
}

TEST_F(ShippedMap, PicturesHaveExtensionsAndAboveVersionsFourCharacters) {
  const kv::scan::ModuleRow* modules = scan_tables().modules;
  int pictures = 0;
  for (int m = 0; m < kv::scan::kModuleRows && modules[m].name[0]; ++m) {
    const std::string alias = u8(modules[m].alias);
    if (alias.empty()) continue;
    ++pictures;
    EXPECT_EQ(alias.substr(alias.size() - 4), ".png") << alias;
    for (int k = 0; k < 64 && modules[m].versions[k] >= 0; ++k) {
      const std::string v = u8(scan_tables().versions[modules[m].versions[k]].name);
      if (v.find("above") != std::string::npos) {
        EXPECT_EQ(v.find(' '), 4u) << v;
      }
    }
  }
  EXPECT_EQ(pictures, 3);
  // An "above" version now has a tab list for the revisions it serves.
  EXPECT_NE(plenzo::find_model_tab_list(u"KESTRAVON A334", u"1.00.07"), nullptr);
  EXPECT_NE(plenzo::find_model_version_data(u"KESTRAVON A334", u"1.00.07"), nullptr);
}

}  // namespace
}  // namespace kv::test
