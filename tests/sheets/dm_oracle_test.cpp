// Data Matrix symbols against independent peers: zint draws the same
// modules, ZXingReader and dmtxread read our pictures back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "sheet_test_support.h"
#include "sheets/bitmap_pages.h"
#include "sheets/data_matrix.h"
#include "sheets/dm_sheet.h"

using namespace kv::sheet;
using namespace kv::test::sheets;

namespace {

// The fixture encodes through the generator held by the base class. It exports the current page
// with a one-pixel border, and the grid or picture comes from that. An encoding failure gives an
// empty grid or picture.
class DataMatrixOracle : public GeneratorTest {
 protected:
  // One symbol drawn with 1-pixel modules; the module grid of its picture.
  Grid draw(const Bytes& data, int reader_programming, int rows, int columns) {
    if (encode_data_matrix_slot(*gen_, data.data(), static_cast<int>(data.size()), rows, columns, 0,
                                reader_programming, 1) != 0)
      return {};
    const DataMatrixSymbol& s = gen_->dm.symbol;
    // The two extra pixels leave one pixel on each side, so sampling starts at (1, 1) with a step
    // of 1.
    const Picture p = export_current(gen_->pages, s.width + 2, s.height + 2);
    return sample_modules(p.pixels, 1, 1, 1, s.rows, s.columns);
  }

  // One slot as the builder makes it: DM Large, 72 x 72, reader programming.
  Picture slot_picture(const Bytes& data, int module = 2) {
    if (encode_data_matrix_slot(*gen_, data.data(), static_cast<int>(data.size()), 72, 72, 0, kDmReaderProgramming,
                                module) != 0)
      return {};
    const DataMatrixSymbol& s = gen_->dm.symbol;
    return export_current(gen_->pages, s.width + 2, s.height + 2);
  }

  // The generator's codeword buffer keeps what the latest encode left in it, so this is read right
  // after slot_picture.
  Bytes last_codewords(int count) const {
    return Bytes(gen_->dm.codewords, gen_->dm.codewords + count);
  }

  ScratchDir dir_;
};

// dmtxread -c: the codewords it lists, data and check alike, in order.
Bytes dmtx_codewords(const std::string& out) {
  // Only lines with a colon followed by text count, and the number after the colon is taken. A
  // tail that is not a number makes std::stoi throw.
  Bytes cws;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon + 1 >= line.size()) continue;
    cws.push_back(static_cast<uint8_t>(std::stoi(line.substr(colon + 1))));
  }
  return cws;
}

}  // namespace

TEST_F(DataMatrixOracle, SameModulesAsZint) {
  struct Case {
    std::string data;
    int reader_programming, size;
    std::vector<std::string> zint;
  } cases[] = {
      {"12", kDmReaderProgramming, 72, {"-b", "71", "--init", "--vers=17", "--square", "-d", "12"}},
      {"12345678", 0, 12, {"-b", "71", "--vers=2", "--square", "-d", "12345678"}},
  };
  // Each zint call asks for the same size as ours, and the first case also asks for reader
  // initialisation.
  for (const auto& c : cases) {
    const Grid ours = draw(bytes_of(c.data), c.reader_programming, c.size, c.size);
    const Grid theirs = zint_dump(c.zint);
    ASSERT_EQ(theirs.size(), static_cast<size_t>(c.size)) << "zint did not run";
    // zint's rows run past the symbol width, so they are cut to size.
    for (auto& row : const_cast<Grid&>(theirs)) row.resize(c.size);  // nibble padding
    EXPECT_EQ(ours, theirs) << c.data;
  }
}

TEST_F(DataMatrixOracle, TwelveByTwelveHasTheFixedCornerAndTenByTenDoesNot) {
  // 12 x 12: 10 x 10 mapping matrix, 96 codeword bits, four modules over.
  Grid g = draw(bytes_of("12345678"), 0, 12, 12);
  ASSERT_EQ(g.size(), 12u);
  // Mapping cells (9, 9), (8, 8) dark, (9, 8), (8, 9) light: symbol positions + 1.
  EXPECT_EQ(g[10][10], 1);
  EXPECT_EQ(g[9][9], 1);
  EXPECT_EQ(g[10][9], 0);
  EXPECT_EQ(g[9][10], 0);
  // In 10 x 10 the 8 x 8 mapping matrix holds exactly 64 bits, the eight codewords, so no corner
  // cells are left.
  g = draw(bytes_of("123456"), 0, 10, 10);
  ASSERT_EQ(g.size(), 10u);
  const Grid theirs = zint_dump({"-b", "71", "--vers=1", "--square", "-d", "123456"});
  Grid cut = theirs;
  for (auto& row : cut) row.resize(10);
  EXPECT_EQ(g, cut);
}

TEST_F(DataMatrixOracle, BothDecodersReadOurPictures) {
  // A slot mixing text, an escape byte, zeros and binary fields checks that every byte value
  // survives.
  const Bytes slot = bytes_of("~~vrohlan~~\x80\x1Bi!B") + Bytes{0x00, 0x16, 0x00, 0x09, 0x02, 0x01, 0x02} +
                     bytes_of("HID-1") + Bytes{0, 1, 0, 3, 1, 0x23, 5, 2, 0, 2, 0xFF, 0xFF};
  const Picture p = slot_picture(slot);
  // 72 modules of 2 pixels plus the two border pixels make 146 rows.
  ASSERT_EQ(p.view.rows, 146u);
  const Decoded d = zxing_read(p, "DataMatrix", dir_);
  EXPECT_EQ(d.bytes, slot) << hex(d.bytes);
  EXPECT_NE(d.text.find("Reader Initialisation/Programming"), std::string::npos) << d.text;

  // dmtxread lists all 512 codewords of the 72 x 72 symbol, equal to ours.
  const Bytes ours = last_codewords(512);
  const auto png = dir_.file("dmtx.png");
  write_png(png, p.pixels, 4, 4);
  const RunResult r = run_program({"dmtxread", "-c", "-N1", png.string()});
  EXPECT_EQ(dmtx_codewords(r.out), ours);
}

TEST_F(DataMatrixOracle, EndOfModeRulesReadBackAsThemselves) {
  // Under the plain rules these came back as CR for 'a', "ABCDEFGHIJ64", a
  // doubled K and a codeword 0.
  struct Case {
    Bytes data;
    uint8_t latch;  // the mode the case goes through
  } cases[] = {
      {bytes_of("*********a*******"), kDmLatchX12},
      {bytes_of("ABCDEFGHIJ") + Bytes{0xC1}, kDmLatchC40},
      {bytes_of("ABCDEFGHIJK") + Bytes{0xC1}, kDmLatchC40},
      {bytes_of("ABCDEFGHIJKLMNO") + Bytes{0xFF}, kDmLatchC40},
      {bytes_of("abcdefghijk") + Bytes{0xE1}, kDmLatchText},
      {bytes_of("ABCDEFGHIJKL") + Bytes{0x01}, kDmLatchC40},
      {bytes_of("****>>>>*") + Bytes{0x0D, 'a', '1', 'b'}, kDmLatchX12},
      {Bytes(20, ';') + bytes_of("a") + Bytes(12, ';'), kDmLatchEdifact},
      {Bytes(21, ';') + Bytes{0x7F} + Bytes(12, ';'), kDmLatchEdifact},
      {Bytes(22, ';') + Bytes{0xE9} + Bytes(12, ';'), kDmLatchEdifact},
      {Bytes(23, ';') + bytes_of("abc"), kDmLatchEdifact},
  };
  for (const auto& c : cases) {
    const Picture p = slot_picture(c.data);
    ASSERT_FALSE(p.pixels.empty());
    const Bytes cws = last_codewords(40);
    // The search starts after codeword 0 and covers the first 40 codewords.
    const bool latched = std::find(cws.begin() + 1, cws.end(), c.latch) != cws.end();
    const Decoded d = zxing_read(p, "DataMatrix", dir_, 4, false);
    EXPECT_EQ(d.bytes, c.data) << hex(c.data) << " -> " << hex(d.bytes);
    const auto png = dir_.file("end.png");
    write_png(png, p.pixels, 4, 4);
    const RunResult r = run_program({"dmtxread", "-N1", png.string()});
    EXPECT_EQ(bytes_of(r.out), c.data) << hex(c.data);
    EXPECT_TRUE(latched) << hex(c.data) << ": " << hex(cws);
  }
}

TEST_F(DataMatrixOracle, RandomSlotLikeStringsRoundTrip) {
  // The fixed seed makes all 48 rounds repeat from run to run.
  std::mt19937 rng(4711);
  const std::string alphabets[] = {
      "*", ">", "\r", "0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", "abcdefghijklmnopqrstuvwxyz ",
      "*>\r 0123456789ABCDEFXYZ", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^ ;:",
  };
  int cases = 0;
  for (int round = 0; round < 48; ++round) {
    Bytes data;
    const int pieces = 1 + rng() % 6;
    for (int k = 0; k < pieces; ++k) {
      // Kinds 0 to 8 draw from the alphabets, 9 takes any byte, 10 takes the high half and 11
      // takes control codes. Each input has one to six pieces of 1 to 40 bytes.
      const int kind = rng() % 12;
      const int n = 1 + rng() % 40;
      for (int i = 0; i < n; ++i) {
        if (kind < 9) {
          const std::string& a = alphabets[kind];
          data.push_back(static_cast<uint8_t>(a[rng() % a.size()]));
        } else if (kind == 9) {
          data.push_back(static_cast<uint8_t>(rng()));
        } else if (kind == 10) {
          data.push_back(static_cast<uint8_t>(0x80 + rng() % 128));
        } else {
          data.push_back(static_cast<uint8_t>(rng() % 32));
        }
      }
    }
    const Picture p = slot_picture(data, 1);
    if (p.pixels.empty()) continue;  // more than 368 codewords
    ++cases;
    const Decoded d = zxing_read(p, "DataMatrix", dir_, 4, false);
    EXPECT_EQ(d.bytes, data) << "round " << round << ": " << hex(data);
  }
  // At most seven of the 48 rounds may be too long to fit.
  EXPECT_GT(cases, 40);
}
