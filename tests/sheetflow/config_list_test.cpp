// The configuration list over the real libscan.so tables: the walk, the
// "Configurations List" text file, the programming sheet's list, and the
// map lookups they use.
#include <cstring>
#include <sstream>

#include "flow_support.h"
#include "platform/text.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/lookups/config_lookups.h"
#include "plenzo/rules/batch_rules.h"
#include "plenzo/sheetflow/configuration_list.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "fake_rows.h"
#include "replace_checks.h"

namespace kv::test::flow {
namespace {

using plenzo::set_current_text;
using plenzo::set_user_text;

// The caption is zeroed first, so nothing of an earlier text remains after the copied units. At
// most 63 units are copied.
void put_caption(kv::scan::SettingCell& c, const std::u16string& text) {
  std::memset(c.caption, 0, sizeof c.caption);
  text.copy(c.caption, std::min<size_t>(text.size(), 63));
}

class ConfigList : public RealConfig {
 protected:
  std::filesystem::path file() const { return scratch.file("list.txt"); }
  int write() {
    // The path goes to the writer as UTF-16 text, and the writer's status code comes back
    // unchanged.
    const std::u16string p = kv::text::from_utf8(file().string());
    return plenzo::write_configuration_list(services, p.c_str());
  }
  // The file's lines, read from Windows-1252.
  std::vector<std::string> lines() const {
    // The list is written in Windows-1252, so it is converted to UTF-8 before being compared with
    // UTF-8 literals.
    const std::string raw = read_text(file());
    const auto utf8 = kv::text::convert(raw, "CP1252", "UTF-8");
    EXPECT_TRUE(utf8.has_value());
    std::vector<std::string> out;
    std::string text = utf8.value_or("");
    // The text must end in CR LF. The loop below then splits it at each CR LF.
    EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n");
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      out.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size());  // every line ends in CR LF, nothing after the last
    return out;
  }
  std::string line_of(const char16_t* key, int offset = 0) {
    // The line the writer would make for one cell, so tests need not rebuild the layout
    // themselves.
    return kv::test::u8(plenzo::configuration_list_line(cell(key, offset)));
  }
  // Gives -1 when no line matches exactly.
  static int index_of(const std::vector<std::string>& l, const std::string& text) {
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i] == text) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(ConfigList, TextFileHeaderAndLines) {
  // The é must come back as the two UTF-8 bytes C3 A9 after the Windows-1252 round trip.
  set_user_text(cell(u"ID_HOSTINTERFACE"), u"My \u00e9 Host");
  put_caption(cell(u"ID_OPRA_AIMER"), std::u16string(50, u'C'));
  put_caption(cell(u"ID_OPRA_REREAD"), std::u16string(60, u'D'));
  ASSERT_EQ(write(), 0);
  const std::vector<std::string> l = lines();
  ASSERT_GT(l.size(), 10u);
  EXPECT_EQ(l[0], "\tZEVO KESTRAVON A334 1.00.05");
  EXPECT_EQ(l[1], "\tConfigurations List");
  EXPECT_EQ(l[2], std::string(90, '-'));
  EXPECT_EQ(l[3], "Trigger");  // the group heading "Reading" is no tab
  // Captions are padded to 50 columns: "Trigger Mode" has 12 characters, so 38 spaces follow it
  // before " : ".
  const std::string mode = "  - Trigger Mode" + std::string(50 - 12, ' ') + " : " +
                           kv::test::u8(plenzo::current_text(cell(u"ID_OPRA_MODE")));
  EXPECT_EQ(l[4], mode);
  // A caption of exactly 50 characters gets no padding.
  EXPECT_EQ(l[5], "  - " + std::string(50, 'C') + " : " + kv::test::u8(plenzo::current_text(cell(u"ID_OPRA_AIMER"))));
  // A 60-character caption is not cut to the 50 columns.
  EXPECT_NE(index_of(l, "  - " + std::string(60, 'D') + " : " +
                            kv::test::u8(plenzo::current_text(cell(u"ID_OPRA_REREAD")))),
            -1);
  // The user text wins over the current text.
  EXPECT_NE(index_of(l, "  - Host Interface" + std::string(50 - 14, ' ') + " : My \xc3\xa9 Host"), -1);
  // Data Formatting with no rules is followed by the next tab.
  const int dw = index_of(l, "Data Formatting");
  ASSERT_GT(dw, 0);
  // dw + 1 is the Data Formatting tab's own setting line.
  EXPECT_EQ(l[static_cast<size_t>(dw + 1)], line_of(u"ID_DW_RULE"));
  EXPECT_EQ(l[static_cast<size_t>(dw + 2)], "Date and Time");
  EXPECT_EQ(errors, 0);
}

TEST_F(ConfigList, RuleTabsFollowTheDataFormattingTab) {
  set_current_text(cell(u"ID_DW_RULE"), u"Rule 2");
  ASSERT_EQ(write(), 0);
  const std::vector<std::string> l = lines();
  const int dw = index_of(l, "Data Formatting");
  ASSERT_GT(dw, 0);
  // dw + 1 is the ID_DW_RULE line, so the rule tabs start at dw + 2.
  size_t i = static_cast<size_t>(dw + 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(l[i++], k == 0 ? "Rule 1" : "Rule 2");
    // Rule k lists the eight settings at offsets 8k to 8k + 7 from ID_RULE_BARCODE.
    for (int s = 0; s < 8; ++s) EXPECT_EQ(l[i++], line_of(u"ID_RULE_BARCODE", 8 * k + s)) << k << " " << s;
  }
  EXPECT_EQ(l[i], "Date and Time");
  EXPECT_EQ(index_of(l, "Rule 3"), -1);
}

TEST_F(ConfigList, BatchReadingEndsTheTabsButNotTheElements) {
  open(u"KESTRAVON A334BT", u"3.00");
  plenzo::set_batch_element_count(2);
  set_user_text(cell(u"ID_BATRULE_LEN", 4), u"1234");
  ASSERT_EQ(write(), 0);
  const std::vector<std::string> l = lines();
  const int batch = index_of(l, "Batch Reading");
  ASSERT_GT(batch, 0);
  // Batch Reading is the last tab: two elements, each a heading and three setting lines, give 8
  // lines after it.
  ASSERT_EQ(l.size(), static_cast<size_t>(batch + 1 + 8));
  EXPECT_EQ(l[static_cast<size_t>(batch + 1)], "Element01");
  EXPECT_EQ(l[static_cast<size_t>(batch + 2)], line_of(u"ID_BATRULE_BARCODE"));
  EXPECT_EQ(l[static_cast<size_t>(batch + 4)], line_of(u"ID_BATRULE_CHAR"));
  EXPECT_EQ(l[static_cast<size_t>(batch + 5)], "Element02");
  // The second element's second line carries the user text set above.
  EXPECT_EQ(l[static_cast<size_t>(batch + 7)], "  - Match Length" + std::string(50 - 12, ' ') + " : 1234");
}

TEST_F(ConfigList, FailuresLeaveNoHalfFile) {
  // No tab list: error 3, no file.
  model = u"NO SUCH MODEL";
  // A model without a tab list gives -1, one reported error with code 3, and no file.
  EXPECT_EQ(write(), -1);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(last_error, 3);
  EXPECT_FALSE(std::filesystem::exists(file()));
  model = u"KESTRAVON A334";
  // A folder that is not there.
  const std::u16string missing = kv::text::from_utf8((scratch.path() / "none" / "list.txt").string());
  // A folder that does not exist gives status 6.
  EXPECT_EQ(plenzo::write_configuration_list(services, missing.c_str()), 6);
  // A write that fails keeps the file that was there.
  kv::test::sheets::write_file(file(), {'o', 'l', 'd'});
  {
    // The 512-byte limit makes the write fail part-way, which gives status 7.
    FileSizeLimit limit(512);
    EXPECT_EQ(write(), 7);
  }
  EXPECT_EQ(read_text(file()), "old");
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(scratch.path()))
    if (e.is_regular_file()) ++files;
  // Only the old file remains, so the failed write left no other file behind in the folder.
  EXPECT_EQ(files, 1);
}

TEST_F(ConfigList, ListsReplaceFilesThePlatformsWay) {
  // Each path the helper passes in must be written with status 0. An empty result from
  // replace_faults is the pass.
  const auto faults = kv::test::replace_faults(
      [this](const std::string& p) { return plenzo::write_configuration_list(services, kv::text::from_utf8(p).c_str()) == 0; },
      "list.txt");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(ConfigList, WrittenThroughALinkIntoTheFileItLeadsTo) {
  namespace fs = std::filesystem;
  kv::test::sheets::write_file(scratch.path() / "real.txt", {'o', 'l', 'd'});
  // A relative link, so the content must reach real.txt next to it.
  fs::create_symlink("real.txt", file());
  EXPECT_EQ(write(), 0);
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(lines().at(1), "\tConfigurations List");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(scratch.path())) ++entries;
  // Only the link and its target remain, so the link was not replaced by a new file.
  EXPECT_EQ(entries, 2);
}

// The sheet's list: changed settings only, each tab titled by its first
// listed setting, the rules and elements whole.
class SheetList : public ConfigList {
 protected:
  // Tab titles are marked with "# " so they can be told from rows in one list.
  struct Recorder : kv::sheet::SheetListSink {
    std::vector<std::string> entries;
    void tab_title(std::u16string_view t) override { entries.push_back("# " + kv::test::u8(t)); }
    void row(std::u16string_view c, std::u16string_view v) override {
      entries.push_back(kv::test::u8(c) + " = " + kv::test::u8(v));
    }
  };
  std::string entry(const char16_t* key, int offset = 0) {
    const kv::scan::SettingCell& c = cell(key, offset);
    // Built the same way as the sheet's rows: the setting's caption, " = ", and its listed value.
    return kv::test::u8(plenzo::setting_caption(c)) + " = " + kv::test::u8(plenzo::listed_value(c));
  }
};

TEST_F(SheetList, ChangedSettingsRulesAndElements) {
  // Only these settings count as changed, so only their tabs are titled and listed.
  changed_ids = {rows.id_by_name(u"ID_OPRA_AIMER"), rows.id_by_name(u"ID_HOSTINTERFACE"),
                 rows.id_by_name(u"ID_DW_RULE")};
  set_current_text(cell(u"ID_DW_RULE"), u"Rule 1");
  plenzo::set_batch_element_count(1);
  Recorder r;
  ASSERT_EQ(plenzo::walk_sheet_configuration_list(services, r), 0);
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(refreshes, 1);
  std::vector<std::string> expected = {"# Trigger", entry(u"ID_OPRA_AIMER"), "# Host Interface",
                                       entry(u"ID_HOSTINTERFACE"), "# Data Formatting", entry(u"ID_DW_RULE"),
                                       "# Data Formatting", "Rule 1 = "};
  for (int s = 0; s < 8; ++s) expected.push_back(entry(u"ID_RULE_BARCODE", s));
  // The element heading reaches the sink with its CR LF still attached.
  expected.push_back("# Element01\r\n");
  for (const char16_t* key : {u"ID_BATRULE_BARCODE", u"ID_BATRULE_LEN", u"ID_BATRULE_CHAR"})
    expected.push_back(entry(key));
  EXPECT_EQ(r.entries, expected);

  model = u"NO SUCH MODEL";
  Recorder none;
  // With no tab list the walk gives -1, error 3, and nothing reaches the sink.
  EXPECT_EQ(plenzo::walk_sheet_configuration_list(services, none), -1);
  EXPECT_EQ(last_error, 3);
  EXPECT_TRUE(none.entries.empty());
}

// The walk over tables of the test's own: group headings and tabs outside
// the table skipped, the rule expansion once per walk.
TEST(ConfigurationWalk, RulesExpandOncePerWalk) {
  kv::test::FakeRows rows = kv::test::FakeRows::with_rules(3, 3);
  const int32_t dw_rule = rows.id_by_name(u"ID_DW_RULE");
  // "Rule 2" makes two rule tabs expand, rule 0 and rule 1.
  plenzo::set_current_text(*rows.row(dw_rule), u"Rule 2");
  std::vector<kv::scan::ConfTab> tabs(kv::scan::kConfTabRows);
  auto name = [](kv::scan::ConfTab& t, const std::u16string& n) { n.copy(t.name, n.size()); };
  name(tabs[1], u"Data Formatting");
  // Both tabs hold the rule setting, but only the first one visited expands the rules.
  tabs[1].cells[0] = dw_rule;
  name(tabs[2], u"Second");
  tabs[2].cells[0] = dw_rule;
  for (int k = 0; k < 3; ++k) {
    name(tabs[3 + k], u"Rule " + kv::text::from_utf8(std::to_string(k + 1)));
    // Each rule tab gets the first setting of its block of eight.
    tabs[3 + k].cells[0] = rows.id_by_name(u"ID_RULE_BARCODE") + 8 * k;
  }
  kv::scan::TreeRow tree[kv::scan::kTreeRows] = {};
  auto row = [&](int i, const std::u16string& text, int32_t tab) {
    text.copy(tree[i].text, text.size());
    tree[i].tab = tab;
  };
  // Tab -1 marks a group heading, which is skipped.
  row(0, u"Group", -1);
  row(1, u"Data Formatting", 1);
  // Tab 300 lies outside the tab table and is skipped.
  row(2, u"Far away", 300);
  row(3, u"Second", 2);
  // Row 4 stays empty, which ends the walk, so this row is never visited.
  row(5, u"After the end", 1);  // behind the empty row 4

  plenzo::ConfigurationListTables t;
  t.tab_list = tree;
  t.tabs = tabs.data();
  t.rows = &rows;
  t.dw_tab = 1;
  t.rule1_tab = 3;
  t.rule0_tab = 5;
  struct Recorder : plenzo::ConfigurationListVisitor {
    std::vector<std::string> seen;
    void tab(std::u16string_view h) override { seen.push_back("tab " + kv::test::u8(h)); }
    void setting(const kv::scan::SettingCell& c) override { seen.push_back("set " + std::to_string(c.id)); }
    void rule_tab(std::u16string_view n, int k) override {
      seen.push_back("rule " + std::to_string(k) + " " + kv::test::u8(n));
    }
    void rule_setting(const kv::scan::SettingCell&) override { seen.push_back("rule setting"); }
    void batch_reading(std::u16string_view h) override { seen.push_back("batch " + kv::test::u8(h)); }
    void element(int e) override { seen.push_back("element " + std::to_string(e)); }
    void element_setting(const kv::scan::SettingCell&) override { seen.push_back("element setting"); }
  } r;
  // No elements, so the walk reports no element lines.
  plenzo::set_batch_element_count(0);
  plenzo::walk_configuration_list(t, r);
  const std::string set = "set " + std::to_string(dw_rule);
  // The rules are expanded only after the first tab, and "Second" shows just its setting, with no
  // second expansion.
  EXPECT_EQ(r.seen, (std::vector<std::string>{"tab Data Formatting", set, "rule 0 Rule 1", "rule setting",
                                                "rule 1 Rule 2", "rule setting", "tab Second", set}));
}

TEST_F(ConfigList, CustomTexts) {
  EXPECT_EQ(kv::test::u8(plenzo::full_data_name()), "ZEVO");
  EXPECT_EQ(kv::test::u8(plenzo::full_data_product_name()), "Kestravon 2D Scanners\nConfiguration Utility\n\n");
}

}  // namespace
}  // namespace kv::test::flow
