// The page around the settings: the category tree, which page an item
// opens, the host and setting pages' rows, the rule pages that follow the
// rule count, and the lookups of an "above" version.
#include <gtest/gtest.h>

#include "page_support.h"
#include "plenzo/page/tab_pages.h"
#include "plenzo/values/configuration.h"

namespace kv::test {
namespace {

using plenzo::scan_binding;
using plenzo::scan_tables;

class Pages : public PageTest {
 protected:
  std::vector<std::string> texts(const std::vector<plenzo::CategoryItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back((i.parent >= 0 ? "  " : "") + u8(i.text));
    return out;
  }
};

TEST_F(Pages, CategoryTreeOfTheModelRevision) {
  const std::vector<plenzo::CategoryItem> items = plenzo::current_category_tree();
  EXPECT_EQ(texts(items), (std::vector<std::string>{"Reading", "  Trigger", "  Illumination", "  Beeper", "Symbologies",
                                                    "  Linear Codes", "  2D Codes", "Interface", "  Host Interface",
                                                    "  Keyboard", "  Serial Port", "Data Editing", "  Prefix and Suffix",
                                                    "  Data Formatting", "  Date and Time"}));
  EXPECT_TRUE(items[0].group);
  EXPECT_EQ(items[0].tab, -1);
  EXPECT_EQ(items[1].tab, tab(u"TAB_OPRA"));
  EXPECT_EQ(items[1].parent, 0);
  EXPECT_EQ(items[8].parent, 7);
  EXPECT_EQ(plenzo::item_for_page_title(items, u"Host Interface"), 8);
  EXPECT_EQ(plenzo::item_for_page_title(items, u"Rule 1"), -1);

  // A row before any top-level row goes to the root; a top-level leaf is a parent too.
  kv::scan::TreeRow rows[4] = {};
  std::u16string(u"Loose").copy(rows[0].text, 5);
  rows[0].tab = 3;
  std::u16string(u"Top").copy(rows[1].text, 3);
  rows[1].tab = 4;
  rows[1].value = 1;
  std::u16string(u"Child").copy(rows[2].text, 5);
  rows[2].tab = 5;
  const auto loose = plenzo::category_tree_items(rows);
  ASSERT_EQ(loose.size(), 3u);
  EXPECT_EQ(loose[0].parent, -1);
  EXPECT_FALSE(loose[1].group);
  EXPECT_EQ(loose[2].parent, 1);
}

TEST_F(Pages, HostPageAndSettingPageRows) {
  // Host Interface: one row per entry of the revision's HOST_AD list.
  const std::vector<std::u16string> hosts = plenzo::host_page_rows();
  ASSERT_EQ(hosts.size(), 9u);
  EXPECT_EQ(u8(hosts[0]), "None");
  EXPECT_EQ(u8(hosts[8]), "USB HID Keyboard (Merge)");
  // Another leaf: one row per cell of its tab, in list order.
  const std::vector<int32_t> trigger = plenzo::setting_page_rows(tab(u"TAB_OPRA"));
  const std::vector<int32_t> expect = {id(u"ID_OPRA_MODE"),    id(u"ID_OPRA_AIMER"),   id(u"ID_OPRA_TRIGDELAY"),
                                       id(u"ID_OPRA_REREAD"),  id(u"ID_OPRA_FIXTIMEOUT"), id(u"ID_OPRA_FIXDURA"),
                                       id(u"ID_OPRA_PRESENT"), id(u"ID_OPRA_SLEEP")};
  EXPECT_EQ(trigger, expect);
  EXPECT_TRUE(plenzo::setting_page_rows(-1).empty());
  // Their columns.
  const auto host_columns = plenzo::grid_columns(tab(u"TAB_HOST"));
  ASSERT_EQ(host_columns.size(), 1u);
  EXPECT_EQ(u8(host_columns[0].title), "Selected Options");
  EXPECT_EQ(host_columns[0].width, 535);
  const auto columns = plenzo::grid_columns(tab(u"TAB_OPRA"));
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(u8(columns[0].title), "Configurable Items");
  EXPECT_TRUE(columns[0].bold);
  EXPECT_EQ(columns[0].rgba, (21u << 24) | (66u << 16) | (139u << 8) | 255u);
  EXPECT_EQ(u8(columns[1].title), "Selected Options");
  EXPECT_TRUE(columns[1].editor);
  // Setting tabs end with TAB_RULE0; tab 0 is no tab.
  EXPECT_EQ(u8(plenzo::tab_name_by_id(tab(u"TAB_RULE0"))), "Rule 10");
  EXPECT_EQ(plenzo::tab_name_by_id(tab(u"TAB_RULE0") + 1), nullptr);
  EXPECT_EQ(plenzo::tab_name_by_id(0), nullptr);
}

TEST_F(Pages, CategoryItemsOpenTheirPagesOnce) {
  MemoryTabPages pages;
  const auto items = plenzo::current_category_tree();
  EXPECT_EQ(plenzo::open_category_item(pages, items[1]), 0);
  EXPECT_EQ(plenzo::open_category_item(pages, items[8]), 1);
  EXPECT_EQ(plenzo::open_category_item(pages, items[1]), 0) << "selected, not built again";
  EXPECT_EQ(pages.selected, 0);
  EXPECT_EQ(plenzo::open_category_item(pages, items[0]), -1) << "a group opens nothing";
  EXPECT_EQ(pages.titles(), "Trigger|Host Interface");
  // "Batch" opens only a page titled "Batch".
  plenzo::CategoryItem batch{u"Batch", tab(u"TAB_BATCH"), -1, false};
  EXPECT_EQ(plenzo::open_category_item(pages, batch), -1);
  pages.pages.push_back({u"Batch", true});
  EXPECT_EQ(plenzo::open_category_item(pages, batch), 2);
  EXPECT_EQ(pages.builds, 2);
}

TEST_F(Pages, RulePagesFollowTheRuleCount) {
  MemoryTabPages pages;
  pages.build(tab(u"TAB_OPRA"), -1);
  pages.build(tab(u"TAB_DW_ST"), -1);
  pages.build(tab(u"TAB_TIME"), -1);
  plenzo::update_rule_tabs(pages, 3);
  EXPECT_EQ(pages.titles(), "Trigger|Data Formatting|Rule 1|Rule 2|Rule 3|Date and Time");
  plenzo::update_rule_tabs(pages, 1);
  EXPECT_EQ(pages.titles(), "Trigger|Data Formatting|Rule 1|Date and Time");
  pages.set_close_box(2, true);
  plenzo::on_rule_count_changed(pages, u"Rule 3");
  EXPECT_EQ(pages.titles(), "Trigger|Data Formatting|Rule 1|Rule 2|Rule 3|Date and Time");
  EXPECT_TRUE(pages.pages[2].close_box) << "an existing page is only selected";
  EXPECT_FALSE(pages.pages[3].close_box);
  EXPECT_FALSE(pages.pages[4].close_box);
  // Ten rules at most; "No Rule" removes them all.
  plenzo::on_rule_count_changed(pages, u"Rule 12");
  EXPECT_EQ(pages.page_count(), 3 + 10);
  plenzo::on_rule_count_changed(pages, u"No Rule");
  EXPECT_EQ(pages.titles(), "Trigger|Data Formatting|Date and Time");
  // Closing the data-formatting page takes the rule pages with it.
  plenzo::update_rule_tabs(pages, 2);
  plenzo::on_rule_tab_selected(pages, 0);
  EXPECT_EQ(pages.page_count(), 5) << "another page takes nothing";
  plenzo::on_rule_tab_selected(pages, 1);
  EXPECT_EQ(pages.titles(), "Trigger|Data Formatting|Date and Time");
  // Opening the data-formatting page shows the rule pages of the rule count.
  MemoryTabPages fresh;
  set_current(u"ID_DW_RULE", u"Rule 2");
  const int dw = fresh.build(tab(u"TAB_DW_ST"), -1);
  EXPECT_EQ(plenzo::after_setting_page_added(fresh, tab(u"TAB_DW_ST"), true), 1);
  EXPECT_EQ(plenzo::after_setting_page_added(fresh, tab(u"TAB_OPRA"), true), 0);
  EXPECT_EQ(fresh.titles(), "Data Formatting|Rule 1|Rule 2");
  EXPECT_EQ(dw, 0);
  set_current(u"ID_DW_RULE", u"No Rule");
  // Without the data-formatting page the rule pages go to the end.
  MemoryTabPages alone;
  plenzo::update_rule_tabs(alone, 2);
  EXPECT_EQ(alone.titles(), "Rule 1|Rule 2");
}

int g_errors = 0, g_last_error = 0;

TEST_F(Pages, AboveVersionsGiveHostListsOnThreeCharactersTabListsOnFour) {
  TestMap m;
  m.versions = {"V_T_10005,1.00.05,ZEVO_2D_A334.bin,TREE-2D,OFFSET_2D,HOST_AD",
                "V_T_1ABOVE,1.0 above,ZEVO_2D_A334.bin,TREE-2D,OFFSET_2D,HOST_RS"};
  m.modules = {"KESTRAVON T1,none,V_T_10005,V_T_1ABOVE,end"};
  load_map(m.text());
  const kv::scan::HostName* hosts = plenzo::find_model_version_data(u"KESTRAVON T1", u"1.00.07");
  ASSERT_NE(hosts, nullptr);
  EXPECT_EQ(u8(hosts[2]), "TTL Serial") << "the \"1.0 above\" version's HOST_RS list";
  EXPECT_EQ(plenzo::find_model_tab_list(u"KESTRAVON T1", u"1.00.07"), nullptr);
  EXPECT_NE(plenzo::find_model_tab_list(u"KESTRAVON T1", u"1.00.05"), nullptr);

  // The page of that revision: an empty tree and the code-3 box.
  plenzo::set_current_configuration(u"KESTRAVON T1", u"1.00.07");
  g_errors = 0;
  const plenzo::ValueErrorReporter reporter([](int code) {
    ++g_errors;
    g_last_error = code;
  });
  EXPECT_TRUE(plenzo::current_category_tree().empty());
  EXPECT_EQ(g_errors, 1);
  EXPECT_EQ(g_last_error, 3);
  EXPECT_EQ(u8(plenzo::kNoTabListText),
            "The configuration version is not compatible with your product's firmware . Please select the compatible one.");
}

}  // namespace
}  // namespace kv::test
