// The program folder the build makes: what plenzo loads at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app_fixture.h"
#include "plenzo/shell/shell.h"

namespace fs = std::filesystem;

namespace plenzo::test {
namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Layout, TheProgramFolderHoldsEverythingPlenzoLoads) {
  for (const char* f : {"plenzo", "libscan.so", "libUpgrav.so", "libscanvira.so", "param.mmap", "character.def",
                        "img/mask.bmp", "img/menu-parent.png", "img/A334.png", "img/A334BT.png", "img/F384.png"})
    EXPECT_TRUE(fs::is_regular_file(kBin / f)) << f;
  for (const char* skin : {"scrollbar.def", "button.def", "tab.def", "grid.def", "combox.def", "menuList.def",
                           "treeview.def", "shade.def", "dlg.def", "edit.def", "processBar.def", "assic_input.def",
                           "panel.def", "jc_tip.def"})
    EXPECT_TRUE(fs::is_regular_file(kBin / skin)) << skin;
  EXPECT_TRUE(fs::is_directory(kBin / "Ferroquill"));
  EXPECT_TRUE(fs::is_directory(kBin / "DovoverAviduvor"));
  // The default-setting files the map names for the first-generation families.
  for (const char* f : {"bin/ZEVO_1D_F384.bin", "bin/ZEVO_1D_F344.bin", "bin/ZEVO_1D_F314.bin"})
    EXPECT_GT(fs::file_size(kBin / f), 0u) << f;
}

TEST(Layout, CharacterDefNamesAPictureForEveryClassTheWindowUses) {
  const std::string def = read_all(kBin / "character.def");
  std::set<int> ids;
  const std::regex block(R"(\[BITMAP\]\nname=\w+\nid=0x([0-9A-F]{4})\npath=\./img/(\w+\.png)\n)");
  for (std::sregex_iterator i(def.begin(), def.end(), block), end; i != end; ++i) {
    ids.insert(std::stoi((*i)[1].str(), nullptr, 16));
    EXPECT_TRUE(fs::is_regular_file(kBin / "img" / (*i)[2].str())) << (*i)[2].str();
  }
  for (int id : {0x5710, 0x5711, 0x5701, 0x5702, 0x5703, 0x5704, 0x5705, 0x5706, 0x5707, 0x5708, 0x5709, 0x5740,
                 0x5741, 0x5742, 0x5743, 0x5773, 0x5744, 0x5745, 0x5746, 0x5747, 0x5748, 0x5749, 0x574A, 0x5750,
                 0x5751, 0x5752, 0x5760, 0x5774, 0x5775, 0x5776, 0x5777, 0x5321, 0x5322})
    EXPECT_TRUE(ids.count(id)) << std::hex << id;
}

TEST(Layout, TheMaskIsTheWindowWideWithPureRedCorners) {
  const std::string bmp = read_all(kBin / "img/mask.bmp");
  ASSERT_GT(bmp.size(), 54u);
  auto le32 = [&](size_t at) { return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
                                      uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24; };
  EXPECT_EQ(le32(18), 822u);
  EXPECT_EQ(le32(22), 610u);
  auto cut = mask_cut_pixels((kBin / "img/mask.bmp").string(), 0x0000FF, 822);
  ASSERT_TRUE(cut.has_value());
  const std::set<std::pair<int, int>> got = [&] {
    std::set<std::pair<int, int>> s;
    for (Point p : *cut) s.insert({p.x, p.y});
    return s;
  }();
  // Four rows of a rounded corner on each side; (4, 4) stays.
  EXPECT_EQ(got.size(), 16u);
  for (auto p : {std::pair{0, 0}, {3, 0}, {0, 3}, {1, 1}, {821, 0}, {818, 0}, {821, 3}})
    EXPECT_TRUE(got.count(p)) << p.first << "," << p.second;
  EXPECT_FALSE(got.count({4, 4}));
}

}  // namespace
}  // namespace plenzo::test
