// PDF417: codewords, compaction choices, GF(929) check words, drawing, and
// the pictures checked against zint and ZXingReader.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "sheet_test_support.h"
#include "sheets/bitmap_pages.h"
#include "sheets/pdf417.h"
#include "sheets/pdf417_sheet.h"

using namespace kv::sheet;
using namespace kv::test::sheets;

namespace {

using Words = std::vector<int>;

class Pdf417 : public GeneratorTest {
 protected:
  // A fresh generator in place of the one the last encoding left a page taken in.
  void fresh_generator() { gen_ = new_generator(); }

  // Codewords of the slot encoding (5 columns, level 5), -1 on failure.
  Words encode(const Bytes& data) {
    const int rc = encode_pdf417_slot(*gen_, &options_, data.data(), static_cast<int>(data.size()));
    // A failing return rc comes back as the single word -rc, so 2 becomes {-2}.
    if (rc != 0) return {-rc};
    return Words(gen_->pdf.codewords, gen_->pdf.codewords + gen_->pdf.count);
  }
  // The data codewords after the descriptor and 921, up to the padding.
  Words body(const Bytes& data) {
    Words w = encode(data);
    if (w.size() < 2) return w;
    const int data_count = w[0];
    // w[0] counts the data words, itself included. For "AB", w begins 6, 921, 900, 1, 900, 900, so
    // b is 900, 1, 900, 900, and the trailing kPdfTextLatch words come off to leave 900, 1.
    Words b(w.begin() + 2, w.begin() + data_count);
    while (!b.empty() && b.back() == kPdfTextLatch) b.pop_back();
    return b;
  }
  // The slot drawn at (2, 2) and exported.
  Picture picture(const Bytes& data) {
    if (encode_pdf417_slot(*gen_, &options_, data.data(), static_cast<int>(data.size())) != 0) return {};
    render_pdf417(*gen_, &options_, 2, 2);
    free_pdf417_work(*gen_);
    // The picture is 4 pixels wider and taller than the symbol, giving a 2-pixel margin on each
    // side.
    return export_current(gen_->pages, options_.width + 4, options_.height + 4);
  }
  // Module rows of a drawn picture: one pixel row per symbol row.
  Grid modules(const Picture& p) const {
    Grid g;
    // Pixel row 2 + 5r samples symbol row r. The slot encoding draws 5-pixel rows at one pixel per
    // module, so 14 rows give a height of 70.
    for (int r = 0; r < options_.rows; ++r)
      g.emplace_back(p.pixels[2 + 5 * r].begin() + 2, p.pixels[2 + 5 * r].begin() + 2 + options_.width);
    return g;
  }

  Pdf417Options options_{};
  ScratchDir dir_;
};

int poly_at(const Words& c, int x) {
  long v = 0;
  // Horner evaluation mod 929, with the first word as the highest coefficient.
  for (int w : c) v = (v * x + w) % 929;
  return static_cast<int>(v);
}

}  // namespace

TEST_F(Pdf417, TwoLettersGiveFourteenRowsAndAReadablePicture) {
  const Words w = encode(bytes_of("AB"));
  // 6 data words plus 2 << 5 = 64 check words at level 5 make 70, which fill 14 rows of 5 columns.
  // Across, that is 154 = 17 × (5 + 4) + 1 modules.
  ASSERT_EQ(w.size(), 70u);
  EXPECT_EQ(Words(w.begin(), w.begin() + 6), (Words{6, 921, 900, 1, 900, 900}));
  EXPECT_EQ(options_.rows, 14);
  EXPECT_EQ(options_.width, 154);
  EXPECT_EQ(options_.height, 70);
  free_pdf417_work(*gen_);
  fresh_generator();
  const Picture p = picture(bytes_of("AB"));
  EXPECT_EQ(p.view.width, 158);
  EXPECT_EQ(p.view.rows, 74u);
  EXPECT_EQ(p.view.stride, 20u);
  // 1544 = 64 header and palette bytes + 20 × 74.
  EXPECT_EQ(p.record.size(), 1544u);
  const Decoded d = zxing_read(p, "PDF417", dir_, 3);
  EXPECT_EQ(d.bytes, bytes_of("AB"));
  EXPECT_NE(d.text.find("EC Level:   5"), std::string::npos) << d.text;
  EXPECT_NE(d.text.find("Reader Initialisation/Programming"), std::string::npos) << d.text;
}

TEST_F(Pdf417, RowIndicatorsOfSixteenRowsAtLevelFive) {
  const int want[4][2] = {{5, 4}, {15, 5}, {4, 15}, {35, 34}};
  for (int r = 0; r < 4; ++r) {
    int left, right;
    // With 16 rows, 5 columns and level 5, the values (16 - 1) / 3 = 5, 3 × 5 + (16 - 1) % 3 = 15
    // and 5 - 1 = 4 rotate between left and right over three rows. Row 3 adds 30, giving 35 and
    // 34.
    pdf417_row_indicators(r, 16, 5, 5, &left, &right);
    EXPECT_EQ(left, want[r][0]) << r;
    EXPECT_EQ(right, want[r][1]) << r;
  }
}

TEST_F(Pdf417, CompactionChoices) {
  struct Case {
    const char* what;
    Bytes in;
    Words out;
  } cases[] = {
      {"13 digits: numeric", bytes_of("1234567890123"), {902, 17, 110, 836, 811, 223}},  // 11234567890123 in base 900
      {"12 digits: text in mixed", bytes_of("123456789012"), {900, 28 * 30 + 1, 2 * 30 + 3, 4 * 30 + 5, 6 * 30 + 7, 8 * 30 + 9, 0 * 30 + 1, 2 * 30 + 29}},
      {"0x80 after five letters: byte shift", bytes_of("ABCDE") + Bytes{0x80}, {900, 1, 2 * 30 + 3, 4 * 30 + 29, 913, 128}},
      {"0x80 after two letters: one byte run", bytes_of("AB") + Bytes{0x80}, {901, 65, 66, 128}},
      {"';' through punctuation", bytes_of("A;B"), {900, 0 * 30 + 29, 0 * 30 + 1}},
      {"':' in mixed without a switch", bytes_of("1:2"), {900, 28 * 30 + 1, 14 * 30 + 2}},
      {"lower to one upper: shift", bytes_of("abCd"), {900, 27 * 30 + 0, 1 * 30 + 27, 2 * 30 + 3}},
      {"lower to three upper: latch", bytes_of("aBCD"), {900, 27 * 30 + 0, 28 * 30 + 28, 1 * 30 + 2, 3 * 30 + 29}},
      {"four punctuation: latch", bytes_of("A;<>@"), {900, 0 * 30 + 28, 25 * 30 + 0, 1 * 30 + 2, 3 * 30 + 29}},
      {"first byte 234 is dropped", Bytes{234} + bytes_of("AB"), {900, 1}},
  };
  // The two digit cases show that numeric compaction is chosen from 13 digits on, while 12 digits
  // stay in text. An odd count of text values ends with the pad 29, as in 2 × 30 + 29.
  for (const auto& c : cases) EXPECT_EQ(body(c.in), c.out) << c.what;

  const Words twelve = body(Bytes(12, 0xC0));
  ASSERT_EQ(twelve.size(), 11u);
  // A multiple of six bytes takes 924 and five words per six bytes, so 12 bytes give 1 + 2 × 5 =
  // 11. A 13th byte switches to 901 and stands as a word of its own.
  EXPECT_EQ(twelve[0], 924);
  const Words thirteen = body(Bytes(13, 0xC0));
  ASSERT_EQ(thirteen.size(), 12u);
  EXPECT_EQ(thirteen[0], 901);
  EXPECT_EQ(thirteen[11], 0xC0);

  // 11 codewords and the descriptor: ceil(76 / 5) = 16 rows, 4 pads.
  const Words w = encode(Bytes(10, 0x81));  // 901, 5 for the group, 4 single bytes
  EXPECT_EQ(options_.rows, 16);
  EXPECT_EQ(w[0], 16);
  EXPECT_EQ(Words(w.begin() + 12, w.begin() + 16), (Words{900, 900, 900, 900}));
}

TEST_F(Pdf417, Classification) {
  struct Case {
    Bytes in;
    std::string classes;
  } cases[] = {
      {bytes_of("Ab1 ,;&"), "ulmswpm"},
      {bytes_of("ABCDE") + Bytes{0x80} + bytes_of("FGH"), "uuuuuBBBB"},
      {bytes_of("ABCDE") + Bytes{0x80} + bytes_of("FGHIJ"), "uuuuubuuuuu"},
      {bytes_of("A12") + Bytes{0x80, 'x'}, "BBBBB"},
      {bytes_of("ABCD12") + Bytes{0x80}, "uuuummb"},
      {bytes_of("X1234567890123") + Bytes{0x90}, "uNNNNNNNNNNNNNb"},
  };
  for (const auto& c : cases) {
    // One class letter per byte plus a terminator, so the buffer is one longer than the input. The
    // return value is the byte count.
    std::vector<char> cls(c.in.size() + 1, '?');
    EXPECT_EQ(analyse_pdf417_modes(c.in.data(), static_cast<int>(c.in.size()), cls.data()),
              static_cast<int>(c.in.size()));
    // A lone 0x80 keeps class b with five letters on each side. With only three letters after it,
    // the 0x80 and those letters become B.
    EXPECT_EQ(std::string(cls.data()), c.classes) << hex(c.in);
  }
  EXPECT_EQ(pdf417_char_class('7'), 3);
  EXPECT_EQ(pdf417_char_class('\n'), 2);
  EXPECT_EQ(pdf417_char_class(0x7F), 4);
  EXPECT_EQ(pdf417_submode_index('s'), 5);
  EXPECT_EQ(pdf417_submode_index('N'), -1);
}

TEST_F(Pdf417, CheckWordsMakeEveryListDivisibleByTheGenerator) {
  // The generator of level 0 is (x - 3)(x - 9) = x^2 - 12 x + 27.
  EXPECT_EQ(pdf417_rs_coefficients(0)[0], 27);
  // -12 is stored as 929 - 12 = 917.
  EXPECT_EQ(pdf417_rs_coefficients(0)[1], 917);
  std::mt19937 rng(11);
  for (int level = 0; level <= 8; ++level) {
    // Level L has 2 << L check words, from 2 at level 0 up to 512 at level 8.
    const int k = 2 << level;
    Words data(1 + rng() % 40);
    for (int& d : data) d = static_cast<int>(rng() % 929);
    std::vector<uint16_t> in(data.begin(), data.end()), check(k);
    pdf417_reed_solomon(in.data(), static_cast<int>(in.size()), level, check.data());
    Words all = data;
    all.insert(all.end(), check.begin(), check.end());
    // Data and check words together must evaluate to zero at 3, 9, 27 and on through the k powers
    // of 3 mod 929.
    for (int i = 1, power = 3; i <= k; ++i, power = power * 3 % 929) ASSERT_EQ(poly_at(all, power), 0) << level << " " << i;
  }
  // "AA" has a remainder term 0: its check word is 0, never 929.
  const Words aa = encode(bytes_of("AA"));
  ASSERT_EQ(aa.size(), 70u);
  bool zero = false;
  for (size_t i = 6; i < aa.size(); ++i) {
    // Every check word stays within 0..928, so a remainder term of 0 must not come out as 929.
    EXPECT_LT(aa[i], 929);
    zero |= aa[i] == 0;
  }
  EXPECT_TRUE(zero);
  free_pdf417_work(*gen_);
  fresh_generator();
  EXPECT_EQ(zxing_read(picture(bytes_of("AA")), "PDF417", dir_, 3, false).bytes, bytes_of("AA"));
}

TEST_F(Pdf417, BarWidthsOfPatterns) {
  uint8_t w[8];
  pdf417_codeword_bars(pdf417_pattern(0, 0), w);  // 11101010111000000
  EXPECT_EQ((Bytes(w, w + 8)), (Bytes{3, 1, 1, 1, 1, 1, 3, 6}));
  for (int k = 0; k < 3; ++k)
    for (int cw = 0; cw < 929; ++cw) {
      pdf417_codeword_bars(pdf417_pattern(k, cw), w);
      int sum = 0;
      for (uint8_t x : w) {
        ASSERT_GE(x, 1);
        ASSERT_LE(x, 6);
        sum += x;
      }
      ASSERT_EQ(sum, 17);
      // Each pattern spans 17 modules in eight widths of 1..6, and cluster k gives (w0 - w2 + w4 -
      // w6) mod 9 = 3k. Pattern 0 of cluster 0 gives 3 - 1 + 1 - 3 = 0.
      ASSERT_EQ((w[0] - w[2] + w[4] - w[6] + 9) % 9, 3 * k) << k << " " << cw;
    }
}

TEST_F(Pdf417, FailuresLeaveNoPageTaken) {
  // Empty input and 2711 letters both fail with code 1.
  EXPECT_EQ(encode({}), Words{-1});
  free_pdf417_work(*gen_);
  fresh_generator();
  EXPECT_EQ(encode(Bytes(2711, 'A')), Words{-1});
  fresh_generator();
  EXPECT_EQ(encode(Bytes(2000, 0x99)), Words{-2});  // more than 90 rows of 5 columns
  fresh_generator();
  Pdf417Options o{};
  const Bytes d = bytes_of("x");
  o.data = d.data();
  o.length = 1;
  o.rows = 2;
  // Two rows, level 9 and 31 columns are each refused by prepare_pdf417.
  EXPECT_EQ(prepare_pdf417(*gen_, &o), -2);
  o.rows = 0;
  o.level = 9;
  EXPECT_EQ(prepare_pdf417(*gen_, &o), -2);
  o.level = 0;
  o.columns = 31;
  EXPECT_EQ(prepare_pdf417(*gen_, &o), -2);

  const Bytes payload = make_payload({bytes_of("fine"), Bytes(2000, 0x99)});
  SheetPictures pictures;
  // One slot that is too large fails the whole sheet: no pictures are kept, and both pages are
  // free again.
  EXPECT_EQ(build_pdf417_pictures(*gen_, payload.data(), &pictures), kSheetUnencodable);
  EXPECT_EQ(pictures.count, 0);
  EXPECT_NE(acquire_bitmap_page(gen_->pages, 1, 0), nullptr);
  EXPECT_NE(acquire_bitmap_page(gen_->pages, 1, 0), nullptr);
  const Bytes empty(16384, 0);
  // An all-zero payload has a slot count of 0.
  EXPECT_EQ(build_pdf417_pictures(*gen_, empty.data(), &pictures), kSheetNothing);
}

// The rows as drawn (each symbol row once, then repeated; the bars one by one
// where the clip cuts the symbol or the module is wider than a pixel) give
// the bytes of every bar drawn as its own rectangle.
TEST_F(Pdf417, RowsGiveTheBytesOfTheirBarsDrawnOneByOne) {
  std::mt19937 rng(929);
  for (int round = 0; round < 60; ++round) {
    Bytes data(1 + rng() % 120);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng() % 3 ? 'A' + rng() % 26 : rng());
    ASSERT_EQ(encode_pdf417_slot(*gen_, &options_, data.data(), static_cast<int>(data.size())), 0);
    uint8_t* page = current_page_bits(gen_->pages);
    ASSERT_NE(page, nullptr);
    options_.module_width = static_cast<uint16_t>(1 + (round % 3 == 2));
    options_.row_height = static_cast<uint16_t>(1 + rng() % 5);
    const int x = static_cast<int>(rng() % 20), y = static_cast<int>(rng() % 20);
    // Pixel width counts 17 modules for each data column, for the two indicators and for the start
    // pattern, plus 18 for the stop pattern. For 5 columns that is 17 × 9 + 1 = 154 modules.
    const int width = options_.module_width * (17 * (options_.columns + 4) + 1);
    // Rounding x + width + 33 down to a multiple of 32 leaves at least two pixels past the symbol.
    set_page_width(gen_->pages, (x + width + 33) & ~31);
    // Mostly the whole symbol, sometimes a clip that cuts it.
    if (round % 4 == 3)
      set_clip_rect(gen_->pages, x + static_cast<int>(rng() % 60), x + width - static_cast<int>(rng() % 60), y + 3,
                    y + options_.rows * options_.row_height - 3);
    else
      set_clip_rect(gen_->pages, 0, current_page_width(gen_->pages), 0, y + options_.rows * options_.row_height + 2);
    clear_current_page(gen_->pages);
    draw_pdf417_rows(*gen_, &options_, x, y);
    const std::vector<uint8_t> drawn(page, page + kPageBytes);

    clear_current_page(gen_->pages);
    const uint16_t* cw = gen_->pdf.codewords;
    const int m = options_.module_width, h = options_.row_height;
    // Even-indexed widths are dark bars and odd ones are spaces. Each is drawn m pixels per module
    // and h pixels tall, and the next x is returned.
    auto bars = [&](const uint8_t* widths, int count, int px, int top) {
      for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) draw_filled_rect(gen_->pages, px, top, px + widths[i] * m - 1, top + h - 1, kPaletteDark);
        px += widths[i] * m;
      }
      return px;
    };
    // The start widths add up to 17 modules and the stop widths to 18.
    const uint8_t start[8] = {8, 1, 1, 1, 1, 1, 1, 3}, stop[9] = {7, 1, 1, 3, 1, 1, 1, 2, 1};
    for (int r = 0; r < options_.rows; ++r) {
      int left, right;
      pdf417_row_indicators(r, options_.rows, options_.columns, options_.level, &left, &right);
      int px = bars(start, 8, x, y + r * h);
      std::vector<int> words = {left};
      for (int c = 0; c < options_.columns; ++c) words.push_back(cw[r * options_.columns + c]);
      words.push_back(right);
      for (int word : words) {
        uint8_t widths[8];
        // Row r uses cluster r % 3 for its indicators and its data words alike.
        pdf417_codeword_bars(pdf417_pattern(r % 3, word), widths);
        px = bars(widths, 8, px, y + r * h);
      }
      bars(stop, 9, px, y + r * h);
    }
    ASSERT_EQ(std::memcmp(page, drawn.data(), kPageBytes), 0) << "round " << round;
    restore_page_defaults(gen_->pages);
    free_pdf417_work(*gen_);
    // The work block and the page go back each round, so the next encoding starts clear.
    release_bitmap_page(gen_->pages, page);
  }
}

TEST_F(Pdf417, SameModulesAsZintUntilEveryPatternHasAppeared) {
  std::mt19937 rng(2024);
  std::set<std::pair<int, int>> seen;
  int symbols = 0;
  const auto input = dir_.file("zint.bin");
  for (int round = 0; round < 2000 && seen.size() < 3 * 929; ++round) {
    Bytes data;
    if (round % 2 == 0) {
      // 13 or more digits, so the numeric compaction path runs.
      const int n = 13 + static_cast<int>(rng() % 108);
      for (int i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>('0' + rng() % 10));
    } else {
      const int n = 2 + static_cast<int>(rng() % 149);
      for (int i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(0x80 + rng() % 128));
      // The encoder drops a leading 234, as CompactionChoices shows, so that byte is avoided here.
      if (data[0] == 234) data[0] = 233;
    }
    fresh_generator();
    const Picture p = picture(data);
    ASSERT_FALSE(p.pixels.empty());
    write_file(input, data);
    // zint runs with 5 columns and level 5, the same settings as the slot encoding.
    Grid theirs = zint_dump({"-b", "55", "--cols=5", "--secure=5", "--init", "--binary", "--input=" + input.string()});
    ASSERT_EQ(theirs.size(), static_cast<size_t>(options_.rows)) << "zint did not run";
    // zint's rows are cut to the symbol's module width before comparing.
    for (auto& row : theirs) row.resize(options_.width);
    ASSERT_EQ(modules(p), theirs) << hex(data);
    ++symbols;
    // Every pattern drawn: the codewords and both indicators of each row.
    // (The list is gone with the work block; encode again to read it.)
    fresh_generator();
    const Words w = encode(data);
    for (int r = 0; r < options_.rows; ++r) {
      int left, right;
      pdf417_row_indicators(r, options_.rows, 5, 5, &left, &right);
      seen.insert({r % 3, left});
      seen.insert({r % 3, right});
      for (int c = 0; c < 5; ++c) seen.insert({r % 3, w[r * 5 + c]});
    }
    free_pdf417_work(*gen_);
  }
  // All 3 × 929 cluster and codeword pairs must have been drawn and matched within 2000 symbols.
  EXPECT_EQ(seen.size(), 3u * 929) << "after " << symbols << " symbols";
}

TEST_F(Pdf417, RandomInputsDecodeToThemselves) {
  std::mt19937 rng(77);
  const std::string alphabets[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz ", "0123456789",
                                   "&#+%=^\t\r,:-./$*", ";<>@[\\]_`~!\n\"|()?{}'", " aB1;:"};
  for (int round = 0; round < 40; ++round) {
    Bytes data;
    const int pieces = 1 + rng() % 6;
    for (int k = 0; k < pieces; ++k) {
      const int kind = rng() % 8;
      const int n = 1 + rng() % 30;
      for (int i = 0; i < n; ++i) {
        if (kind < 6) data.push_back(static_cast<uint8_t>(alphabets[kind][rng() % alphabets[kind].size()]));
        else data.push_back(static_cast<uint8_t>(rng()));
      }
    }
    // A leading 234 would be dropped, so it is replaced.
    if (data[0] == 234) data[0] = 'A';
    fresh_generator();
    const Picture p = picture(data);
    ASSERT_FALSE(p.pixels.empty()) << hex(data);
    EXPECT_EQ(zxing_read(p, "PDF417", dir_, 3, false).bytes, data) << "round " << round << ": " << hex(data);
  }
}

TEST_F(Pdf417, SheetBuilderPicturesDecodeToTheirSlots) {
  std::mt19937 rng(8);
  std::vector<Bytes> slots;
  for (int i = 0; i < 6; ++i) {
    Bytes s = bytes_of("~~vrohlan~~") + Bytes{0x80, 0x98, 'i', '!', 0x42, 0, 0x93, static_cast<uint8_t>(i + 1), 6};
    for (int k = 0; k < 16; ++k) s.push_back(static_cast<uint8_t>(k * 11));
    s = s + Bytes{9, 2, 1, 2} + bytes_of("HID-1") + Bytes{0};
    for (int k = 0; k < 128; ++k) s.push_back(i % 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(k % 7 == 0 ? 0xFF : k));
    slots.push_back(s);
  }
  const Bytes payload = make_payload(slots);
  SheetPictures pictures;
  ASSERT_EQ(build_pdf417_pictures(*gen_, payload.data(), &pictures), 6);
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    const Picture p = picture_at(pictures.records + at, pictures.bytes - at);
    ASSERT_EQ(p.view.width, 158);
    EXPECT_EQ(p.view.stride, 20u);
    // 5-pixel rows plus a 4-pixel margin in height.
    EXPECT_EQ((p.view.rows - 4) % 5, 0u);
    EXPECT_EQ(zxing_read(p, "PDF417", dir_, 3, false).bytes, slots[i]) << i;
    // Records lie back to back, each one's total giving the next offset, and together they fill
    // pictures.bytes.
    at += p.view.total;
  }
  EXPECT_EQ(at, pictures.bytes);
  EXPECT_EQ(current_page_bits(gen_->pages), nullptr);
}
