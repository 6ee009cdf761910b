// Data Matrix codewords: the standard's values, pads, sizes and limits.
#include <gtest/gtest.h>

#include "sheet_test_support.h"
#include "sheets/data_matrix.h"

using namespace kv::sheet;
using namespace kv::test::sheets;

namespace {

// Result of one codeword encoding: result is the count of data codewords (data_codewords cuts
// there) and is negative on failure, when codewords stays empty.
struct Encoded {
  int result;
  Bytes codewords;  // data, pads and check codewords of the chosen size
  int size_index;
};

// Rows and columns of 0 leave the size free. The symbol points into the caller's bytes, so data
// must outlive the call. On success it copies data, pads and check codewords: the size's data
// count plus blocks times check codewords per block.
Encoded encode(const Bytes& data, int reader_programming, int rows, int columns, int shape = 0) {
  DataMatrixSymbol s{};
  s.data = data.data();
  s.length = static_cast<uint16_t>(data.size());
  s.reader_programming = reader_programming;
  s.rows = static_cast<uint16_t>(rows);
  s.columns = static_cast<uint16_t>(columns);
  s.shape = shape;
  s.module_size = 1;
  DataMatrixWork work;
  Encoded e{encode_data_matrix_codewords(work, &s), {}, 0};
  // size_index is read from the work area after encoding, so it is set even when the encoding
  // fails.
  e.size_index = work.size_index;
  if (e.result >= 0) {
    const DmSize& z = data_matrix_size(e.size_index);
    const int total = z.data + data_matrix_blocks(z) * z.check_per_block;
    e.codewords.assign(work.codewords, work.codewords + total);
  }
  return e;
}

Bytes data_codewords(const Encoded& e) { return Bytes(e.codewords.begin(), e.codewords.begin() + e.result); }

}  // namespace

TEST(DataMatrixCodewords, StandardExampleAtFreeSize) {
  const Encoded e = encode(bytes_of("123456"), 0, 0, 0);
  ASSERT_EQ(e.result, 3);
  EXPECT_EQ(data_matrix_size(e.size_index).rows, 10);
  // Each digit pair becomes its value plus 130 (12 -> 142, 34 -> 164, 56 -> 186), and the five
  // words after them are the 10 x 10 symbol's check codewords.
  EXPECT_EQ(e.codewords, (Bytes{142, 164, 186, 114, 25, 5, 88, 102}));
}

TEST(DataMatrixCodewords, ReaderProgrammingOnEmptyInputPadsTheRequestedSize) {
  // The 72 x 72 size holds 512 codewords in all. Only the reader-programming codeword counts as
  // data, and the rest of the data region is padding.
  const Encoded e = encode({}, kDmReaderProgramming, 72, 72);
  ASSERT_EQ(e.result, 1);
  EXPECT_EQ(data_matrix_size(e.size_index).rows, 72);
  EXPECT_EQ(e.codewords.size(), 512u);
  EXPECT_EQ((Bytes(e.codewords.begin(), e.codewords.begin() + 5)), (Bytes{234, 129, 70, 220, 115}));
  EXPECT_EQ(e.codewords[9], 101);  // pad at position 10: d = 1490 mod 253 = 225, above 124
  // Without reader programming there is nothing to encode.
  EXPECT_EQ(encode({}, 0, 72, 72).result, -1);
}

TEST(DataMatrixCodewords, AsciiValues) {
  struct Case {
    Bytes in;
    Bytes out;
  } cases[] = {
      {{0xC1}, {235, 66}},
      {bytes_of("12"), {142}},
      {bytes_of("1A"), {50, 66}},
      {bytes_of("123"), {142, 52}},  // the last digit alone
      {bytes_of("a"), {98}},
  };
  // 0xC1 needs upper shift 235 and then 0xC1 - 128 + 1 = 66; other single characters are their
  // value plus 1 ('1' -> 50, 'a' -> 98).
  for (const auto& c : cases) {
    const Encoded e = encode(c.in, 0, 0, 0);
    EXPECT_EQ(data_codewords(e), c.out) << hex(c.in);
  }
}

TEST(DataMatrixCodewords, ThreeHundredSixtyEightFitTheRequestedSizeAndOneMoreFails) {
  // 368 is the data capacity of 72 x 72, so 738 digits (369 pairs) must fail.
  const Bytes fits(736, '7');  // 368 digit pairs
  const Encoded e = encode(fits, 0, 72, 72);
  EXPECT_EQ(e.result, 368);
  EXPECT_EQ(data_matrix_size(e.size_index).rows, 72);
  EXPECT_EQ(encode(Bytes(738, '7'), 0, 72, 72).result, -1);
  // A requested size smaller than the data needs, or one that does not exist, fails too.
  EXPECT_EQ(encode(bytes_of("1234567890"), 0, 10, 10).result, -1);
  EXPECT_EQ(encode(bytes_of("12"), 0, 11, 11).result, -1);
}

TEST(DataMatrixCodewords, SizeRequestsByRowsColumnsAndShape) {
  struct Case {
    int rows, columns, shape;
    int want_rows, want_columns;
  } cases[] = {
      {0, 0, 0, 10, 10}, {0, 0, 1, 8, 18}, {12, 0, 2, 12, 12}, {0, 26, 2, 12, 26}, {16, 48, 2, 16, 48},
  };
  // For three codewords, shape 0 picks the smallest square and shape 1 a rectangle. Shape 2 with
  // one dimension given matches that dimension. The chosen size is written back, and the pixel
  // width and height are that size times module_size.
  for (const auto& c : cases) {
    DataMatrixSymbol s{};
    s.rows = static_cast<uint16_t>(c.rows);
    s.columns = static_cast<uint16_t>(c.columns);
    s.shape = c.shape;
    s.module_size = 2;
    ASSERT_GE(choose_data_matrix_size(&s, 3), 0);
    EXPECT_EQ(s.rows, c.want_rows);
    EXPECT_EQ(s.columns, c.want_columns);
    EXPECT_EQ(s.width, c.want_columns * 2);
    EXPECT_EQ(s.height, c.want_rows * 2);
  }
}

TEST(DataMatrixCodewords, Base256RunOfTwoHundredFiftyCarriesATwoByteLength) {
  Bytes run(250);
  // Every byte lies in 0x80..0xFF, which pushes the look-ahead into base 256.
  for (size_t i = 0; i < run.size(); ++i) run[i] = static_cast<uint8_t>(0x80 + (i * 37) % 128);
  const Encoded e = encode(run, 0, 0, 0);
  ASSERT_GT(e.result, 0);
  ASSERT_EQ(e.codewords[0], kDmLatchBase256);
  // Base 256 words are randomised by adding (149 x position) mod 255 + 1, with 1-based positions.
  // Subtracting mod 256 recovers them.
  auto unrandomise = [&](int index) { return (e.codewords[index] - ((149 * (index + 1)) % 255 + 1)) & 0xFF; };
  EXPECT_EQ(unrandomise(1), 250);  // 250 / 250 + 249
  EXPECT_EQ(unrandomise(2), 0);    // 250 mod 250
  EXPECT_EQ(unrandomise(3), run[0]);
  // The 253 words are the latch, two length words and 250 data bytes.
  EXPECT_EQ(e.result, 253);
}

TEST(DataMatrixCodewords, EncodationStopsPastFifteenHundredFiftyEight) {
  uint8_t buffer[kDmCodewordCapacity];
  DataMatrixSymbol s{};
  Bytes digits(3116, '5');
  s.data = digits.data();
  s.length = static_cast<uint16_t>(digits.size());
  int mode = 0;
  // 3116 digits make 1558 pairs, the largest symbol's data capacity. Two more digits make 1559 and
  // return -2.
  EXPECT_EQ(data_matrix_encodation(&s, buffer, &mode), 1558);
  digits.push_back('5');
  digits.push_back('5');
  s.data = digits.data();
  s.length = static_cast<uint16_t>(digits.size());
  EXPECT_EQ(data_matrix_encodation(&s, buffer, &mode), -2);
}

TEST(DataMatrixCodewords, LargestSymbolUsesTheWholeBufferWithTenInterleavedBlocks) {
  // 1558 data and 620 check codewords: the buffer holds 2178.
  const Encoded e = encode(Bytes(3116, '5'), 0, 0, 0);
  ASSERT_EQ(e.result, 1558);
  ASSERT_EQ(e.codewords.size(), 2178u);
  EXPECT_EQ(data_matrix_size(e.size_index).rows, 144);
  EXPECT_EQ(data_matrix_blocks(data_matrix_size(e.size_index)), 10);
  // Each block's check words, recomputed from its own data, sit interleaved after the data.
  for (int b : {0, 7, 8, 9}) {
    const int count = b < 8 ? 156 : 155;
    uint8_t check[62 * 10];
    DataMatrixWork work;
    data_matrix_rs_block(work, e.codewords.data() + b, count, 10, check, 62);
    for (int k = 0; k < 62; ++k) EXPECT_EQ(check[k * 10], e.codewords[1558 + b + 10 * k]) << b << " " << k;
  }
}

TEST(DataMatrixCodewords, PadsFollowTheUnlatchAfterC40) {
  uint8_t cw[20] = {};
  // With 3 of 8 used after C40, the unlatch comes first, then the plain pad 129, then randomised
  // pads. At position 6, 894 mod 253 = 135, which is above 124, so the pad is 11.
  data_matrix_pad(cw, 3, 8, kDmC40);
  EXPECT_EQ(cw[3], kDmUnlatch);
  EXPECT_EQ(cw[4], kDmPad);
  EXPECT_EQ(cw[5], (149 * 6) % 253 <= 124 ? (149 * 6) % 253 + 130 : (149 * 6) % 253 - 124);
  uint8_t full[3] = {1, 2, 3};
  data_matrix_pad(full, 3, 3, kDmC40);  // no room: nothing written
  EXPECT_EQ(full[2], 3);
}

TEST(DataMatrixCodewords, LookAheadChoices) {
  struct Case {
    std::string in;
    int mode;
    int want;
  } cases[] = {
      {"ABCDEFGHIJ", kDmAscii, kDmC40},     // tie with X12 goes to C40
      {"abcdefghij", kDmAscii, kDmText},
      {"*********a", kDmAscii, kDmX12},
      {"1A", kDmAscii, kDmAscii},
      {"AB", kDmC40, kDmC40},               // the current mode starts at 0
  };
  for (const auto& c : cases) {
    const Bytes b = bytes_of(c.in);
    // Each case looks ahead from position 0 with the given current mode.
    EXPECT_EQ(choose_data_matrix_mode(b.data(), static_cast<int>(b.size()), 0, c.mode, 0), c.want) << c.in;
  }
  // Twelve bytes above 127 make base 256 the cheapest choice.
  const Bytes high(12, 0xE9);
  EXPECT_EQ(choose_data_matrix_mode(high.data(), 12, 0, kDmAscii, 0), kDmBase256);
}

TEST(DataMatrixCodewords, ByteTests) {
  const Bytes b = bytes_of("12a3");
  EXPECT_TRUE(is_digit_pair(b.data(), 4, 0));
  EXPECT_FALSE(is_digit_pair(b.data(), 4, 1));
  EXPECT_FALSE(is_digit_pair(b.data(), 4, 3));  // the last byte has no partner
  // Every byte value is checked, so X12 holds exactly CR, space, '*', '>', digits and capitals.
  for (int c = 0; c < 256; ++c) {
    const bool want = c == '\r' || c == ' ' || c == '*' || c == '>' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    EXPECT_EQ(is_x12_char(static_cast<uint8_t>(c)), want) << c;
  }
}
