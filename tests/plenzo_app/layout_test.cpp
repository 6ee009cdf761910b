// The program folder the build makes: what plenzo loads at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "app_fixture.h"
#include "plenzo/shell/shell.h"

using namespace kv::host;

namespace fs = std::filesystem;

namespace plenzo::test {
namespace {

// Checks the program folder the build makes against what plenzo loads at start-up: libraries, data
// files, skin files and folders; the picture ids that character.def must map to existing images;
// the contrast of tile captions; and the size and cut corners of the window mask. read_all reads a
// whole file as bytes into a string, which the character.def and mask.bmp checks then parse.
// luminance and contrast score pairs of pixels for the caption check. The tests only read under
// kBin and share no state.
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
  // A block matches only with \n line ends and an uppercase four-digit hex id; a block written
  // otherwise is skipped, so its id then counts as absent below.
  const std::regex block(R"(\[BITMAP\]\nname=\w+\nid=0x([0-9A-F]{4})\npath=\./img/(\w+\.png)\n)");
  for (std::sregex_iterator i(def.begin(), def.end(), block), end; i != end; ++i) {
    // Group 1 is the hex id, so "5706" gives 0x5706; group 2 is the picture's file name, which
    // must exist under img.
    ids.insert(std::stoi((*i)[1].str(), nullptr, 16));
    EXPECT_TRUE(fs::is_regular_file(kBin / "img" / (*i)[2].str())) << (*i)[2].str();
  }
  // Only presence is checked; ids in the file beyond this list are allowed.
  for (int id : {0x5710, 0x5711, 0x5701, 0x5702, 0x5703, 0x5704, 0x5705, 0x5706, 0x5707, 0x5708, 0x5709, 0x5740,
                 0x5741, 0x5742, 0x5743, 0x5773, 0x5744, 0x5745, 0x5746, 0x5747, 0x5748, 0x5749, 0x574A, 0x5750,
                 0x5751, 0x5752, 0x5760, 0x5774, 0x5775, 0x5776, 0x5777, 0x5321, 0x5322})
    EXPECT_TRUE(ids.count(id)) << std::hex << id;
}

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(uint32_t rgb) {
  auto linear = [](uint32_t v) {
    const double c = v / 255.0;
    // Linear below the 0.03928 threshold, the 2.4 power curve above it.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // Red comes from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, each weighted by its
  // share of brightness.
  return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}
double contrast(uint32_t a, uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  // The 0.05 added to both keeps the ratio finite for black; it runs from 1 for equal colours to
  // 21 for black on white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every captioned tile of the tool bar and the tools page: the caption's
// lightest pixel against the tile's ground on each row the caption crosses
// (a row's ground is its commonest colour inside the rim).
TEST(Layout, TileCaptionsReadAtFourAndAHalfToOne) {
  for (const char* tile : {"tool_file", "tool_download", "tool_upload", "tool_upgrade", "tool_tools", "tool_about",
                           "tool_help", "tool_editor", "tool_packager", "tool_downloader", "tool_back"}) {
    int w = 0, h = 0;
    const std::vector<uint8_t> px = read_rgba(kBin / "img" / (std::string("pl_") + tile + ".png"), &w, &h);
    ASSERT_FALSE(px.empty()) << tile;
    auto at = [&](int x, int y) {
      const uint8_t* p = &px[(size_t(y) * w + x) * 4];
      // Packs a pixel as 0xRRGGBB and drops alpha, in the same layout luminance reads.
      return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    };
    // Two looks, resting above and under the mouse below; each caption sits
    // in the lower part of its look, above the rim.
    const int look = h / 2;
    for (int top : {0, look}) {
      // With look = 40 the band runs from row 24 to row 36 of each look; four columns at each side
      // are left out as the rim.
      const int first = top + look * 3 / 5, end = top + look - 3;
      // ink starts at black, so it ends as the band's lightest pixel and is taken as the caption
      // colour.
      uint32_t ink = 0;
      for (int y = first; y < end; ++y)
        for (int x = 4; x < w - 4; ++x)
          if (luminance(at(x, y)) > luminance(ink)) ink = at(x, y);
      int caption_rows = 0;
      // 21 is the highest ratio contrast can give, so the first crossed row always lowers it.
      double worst = 21;
      for (int y = first; y < end; ++y) {
        std::map<uint32_t, int> seen;
        for (int x = 4; x < w - 4; ++x) ++seen[at(x, y)];
        // On a tie, max_element keeps the first entry, which is the lowest packed colour.
        const uint32_t ground =
            std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        const bool crossed =
            std::any_of(seen.begin(), seen.end(), [&](auto& e) { return contrast(e.first, ground) > 2; });
        // A row with no colour above 2:1 against its ground holds no caption and is not scored.
        if (!crossed) continue;
        ++caption_rows;
        worst = std::min(worst, contrast(ink, ground));
      }
      // A missing or tiny caption crosses fewer than six rows and fails here.
      EXPECT_GE(caption_rows, 6) << tile << " look at row " << top;
      EXPECT_GE(worst, 4.5) << tile << " look at row " << top;
    }
  }
}

TEST(Layout, TheMaskIsTheWindowWideWithPureRedCorners) {
  const std::string bmp = read_all(kBin / "img/mask.bmp");
  ASSERT_GT(bmp.size(), 54u);
  auto le32 = [&](size_t at) { return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
                                      uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24; };
  // A BMP header holds the width and the height at bytes 18 and 22, each as a little-endian 32-bit
  // value.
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
  // Sixteen pixels in all, four in each of the four rows on each side; the left corner uses x 0 to
  // 3, the right x 818 to 821.
  for (auto p : {std::pair{0, 0}, {3, 0}, {0, 3}, {1, 1}, {821, 0}, {818, 0}, {821, 3}})
    EXPECT_TRUE(got.count(p)) << p.first << "," << p.second;
  // (4, 4) lies inside the rounding, so it must not be cut.
  EXPECT_FALSE(got.count({4, 4}));
}

}  // namespace
}  // namespace plenzo::test
