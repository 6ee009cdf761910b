// The revision chooser's folder tree and rows over a test map.
#include <gtest/gtest.h>

#include "page_support.h"
#include "plenzo/page/revision_chooser.h"

namespace kv::test {
namespace {

using plenzo::scan_tables;

class Chooser : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    TestMap m;
    // Each module entry is a name, a picture ("none" for no picture), its version names, and
    // "end".
    m.modules = {"KESTRAVON H1,none,V_A334_10005,end", "SOLO,none,V_A334_10005,end",
                 "KESTRAVON T3,T3.png,V_A334_10005,V_A334BT_300,V_A314_20001,end"};
    m.replace = {{"Kestravon 1D,KESTRAVON F384,KESTRAVON F344,KESTRAVON F314,end",
                  "hide,KESTRAVON H1,end\n"
                  "Latest,end\n"
                  "Kestravon 1D,KESTRAVON F344,end\n"
                  "noroot,KESTRAVON T3,SOLO,end"}};
    load_map(m.text());
  }
  // "  " per level, then the text.
  std::vector<std::string> outline(const std::vector<plenzo::ChooserItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) {
      int depth = 0;
      // Depth is found by following parent indices until one is negative.
      for (int p = i.parent; p >= 0; p = items[static_cast<size_t>(p)].parent) ++depth;
      // The leaf text keeps its leading blank, so A334 at depth 1 shows as two spaces plus "
      // A334", three spaces in all.
      out.push_back(std::string(2 * static_cast<size_t>(depth), ' ') + u8(i.text));
    }
    return out;
  }
};

TEST_F(Chooser, FolderTreeOfTheMap) {
  const std::vector<plenzo::ChooserItem> items = plenzo::chooser_tree();
  // The other rows follow the same rule: "Kestravon 1D" has depth 1, and "     F344" is depth 2
  // (four spaces) plus " F344".
  EXPECT_EQ(outline(items), (std::vector<std::string>{"Kestravon", "   A334", "   A334BT", "   A314", "Latest",
                                                      "  Kestravon 1D", "     F344", "   T3", "  SOLO"}));
  EXPECT_EQ(items[0].module, nullptr);
  EXPECT_EQ(u8(items[1].module->name), "KESTRAVON A334");
  // Tips only for models with a picture, with '/' paths under the program's img folder.
  const std::string img = exe_dir() + "img";
  EXPECT_EQ(u8(items[1].tip), "150,170,{<width=12,height=9,xpos=16,ypos=16,\"" + img +
                                  "/menu-parent.png\">[r=0,g=0,b=255,xpos=26,ypos=16,bold,\" A334\"]"
                                  "<width=120,height=120,xpos=16,ypos=35,\"" + img + "/A334.png\">}");
  EXPECT_TRUE(items[3].tip.empty());
  EXPECT_NE(u8(items[7].tip).find(img + "/T3.png"), std::string::npos);
}

TEST_F(Chooser, RevisionRowsAndTheTextField) {
  const std::vector<plenzo::ChooserItem> items = plenzo::chooser_tree();
  const plenzo::ChooserItem& t3 = items[7];
  const plenzo::ChooserSelection s = plenzo::select_chooser_item(t3, scan_tables().versions);
  std::vector<std::string> rows;
  for (const auto& r : s.rows) rows.push_back(u8(r));
  EXPECT_EQ(rows, (std::vector<std::string>{"Revision 1.00.05", "Revision 3.00", "Revision 2.00.01"}));
  // The selected revision is checked by index, and the text field joins the leaf text with that
  // row.
  EXPECT_EQ(s.selected, 2);
  EXPECT_EQ(u8(s.text), " T3 Revision 2.00.01");
  EXPECT_EQ(u8(plenzo::chooser_row_text(t3, s.rows[0])), " T3 Revision 1.00.05");
  // A folder empties the grid and the text field.
  const plenzo::ChooserSelection folder = plenzo::select_chooser_item(items[4], scan_tables().versions);
  EXPECT_TRUE(folder.rows.empty());
  EXPECT_EQ(folder.selected, -1);
  EXPECT_TRUE(folder.text.empty());
  // A model that lists no version names none: the leaf text alone.
  kv::scan::ModuleRow bare{};
  // A version index of -1 in the first slot ends the list at once.
  bare.versions[0] = -1;
  // The item's fields are the leaf text, the module, an empty tip, and no parent.
  const plenzo::ChooserItem leaf{u" B1", &bare, {}, -1};
  const plenzo::ChooserSelection none = plenzo::select_chooser_item(leaf, scan_tables().versions);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.selected, -1);
  EXPECT_EQ(u8(none.text), " B1");
}

TEST(ChooserLeafText, FromTheLastBlankOn) {
  struct Case {
    const char16_t* name;
    const char* text;
  } cases[] = {{u"KESTRAVON A334", " A334"}, {u"SOLO", "SOLO"}, {u" A334", " A334"},
               {u"A B C", " C"},             {u"", ""},         {u"X ", " "}};
  for (const Case& c : cases) EXPECT_EQ(u8(plenzo::chooser_leaf_text(c.name)), c.text) << c.text;
}

}  // namespace
}  // namespace kv::test
