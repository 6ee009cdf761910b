// JPEG files: decoding (against djpeg's fast DCT), conversion, and damaged input.
#include <gtest/gtest.h>

#include <memory>

#include "child_peak.h"
#include "codecs/jpeg_errors.h"
#include "image_fixtures.h"
#include "many_scan_jpeg.h"

using namespace kv::test::image;
using kv::proto::BmpBuffer;
using kv::proto::kImageKindJpeg;

namespace {

Bgr photo(int x, int y) {
  return {static_cast<uint8_t>((x * 7 + y * 3) & 0xFF), static_cast<uint8_t>((x * y) & 0xFF),
          static_cast<uint8_t>(128 + ((x - y) * 5) % 100)};
}

struct Decoded {
  int rc;
  BmpBuffer pic;
  std::unique_ptr<uint8_t[]> owner;
};

Decoded decode(Bytes& jpeg) {
  Decoded d;
  BmpBuffer in;
  in.data = jpeg.data();
  in.length = in.size = static_cast<uint32_t>(jpeg.size());
  d.rc = kv::proto::JpgDecode(in, d.pic, 0);
  d.owner.reset(d.pic.data);
  return d;
}

// Compares a decoded picture with djpeg's PNM output: B, G, R against R, G, B,
// or against one grey sample for B, G and R alike.
void expect_same_as_djpeg(const Decoded& d, const Pnm& ref) {
  ASSERT_EQ(d.rc, 0);
  ASSERT_EQ(d.pic.width, ref.width);
  ASSERT_EQ(d.pic.height, ref.height);
  ASSERT_EQ(d.pic.stride, kv::proto::stride24(ref.width));
  for (int y = 0; y < ref.height; ++y) {
    const uint8_t* row = d.pic.data + d.pic.stride * y;
    for (int x = 0; x < ref.width; ++x) {
      const uint8_t* r = &ref.pixels[(static_cast<size_t>(y) * ref.width + x) * ref.channels];
      const Bgr want = ref.channels == 1 ? Bgr{r[0], r[0], r[0]} : Bgr{r[2], r[1], r[0]};
      ASSERT_EQ((Bgr{row[3 * x], row[3 * x + 1], row[3 * x + 2]}), want) << x << "," << y;
    }
    for (uint32_t k = 3 * static_cast<uint32_t>(ref.width); k < d.pic.stride; ++k)
      ASSERT_EQ(row[k], 0) << "row padding";
  }
}

}  // namespace

// A grayscale file decodes to three equal bytes per pixel, the grey values
// of djpeg with the fast integer DCT.
TEST(ImageJpeg, GrayscaleDecodesToEqualBgrMatchingDjpegFast) {
  TempDir dir;
  Bytes jpeg = make_jpeg(37, 23, photo, /*grayscale=*/true, 75);
  const auto path = dir.write("g.jpg", jpeg);
  const auto ref = djpeg_fast(path, dir.file("g.pnm"));
  if (!ref) GTEST_SKIP() << "djpeg is not installed";
  ASSERT_EQ(ref->channels, 1);
  expect_same_as_djpeg(decode(jpeg), *ref);
}

TEST(ImageJpeg, ColourDecodesToBgrMatchingDjpegFast) {
  TempDir dir;
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    Bytes jpeg = make_jpeg(45, 31, photo, false, 80, progressive);
    const auto path = dir.write("c.jpg", jpeg);
    const auto ref = djpeg_fast(path, dir.file("c.pnm"));
    if (!ref) GTEST_SKIP() << "djpeg is not installed";
    ASSERT_EQ(ref->channels, 3);
    expect_same_as_djpeg(decode(jpeg), *ref);
  }
}

TEST(ImageJpeg, ConvertsAtItsOwnSizeAndRescaled) {
  TempDir dir;
  const auto path = dir.write("p.jpg", make_jpeg(64, 48, photo));
  for (auto [w, h] : {std::pair{64, 48}, std::pair{240, 268}, std::pair{13, 7}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    const Converted c = convert(path, kImageKindJpeg, w, h);
    ASSERT_EQ(c.rc, 0);
    EXPECT_EQ(c.length, 1078 + ((static_cast<uint32_t>(w) + 3) & ~3u) * h);
    EXPECT_EQ(c.width(), w);
    EXPECT_EQ(c.stored_height(), -h);
  }
  EXPECT_EQ(convert(path, kImageKindJpeg, 241, 10).rc, 9);
  EXPECT_EQ(convert(path, kImageKindJpeg, 10, 0).rc, 9);
  EXPECT_EQ(convert(path, kImageKindJpeg, 240, 320).rc, 3);
}

// A decoded grayscale picture reaches the palette as grey: a flat grey file
// gives one grey palette entry.
TEST(ImageJpeg, FlatGreyFileGivesAGreyEntry) {
  TempDir dir;
  const auto path = dir.write("f.jpg", make_jpeg(16, 16, [](int, int) { return Bgr{0, 120, 0}; }, true));
  const Converted c = convert(path, kImageKindJpeg, 16, 16);
  ASSERT_EQ(c.rc, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(c.index(x, y), 0);
  // 120 lies in cells 15 (B, R) and 30 (G): centres 124, 122, 124.
  EXPECT_EQ(c.colour(0, 0), (Bgr{124, 122, 124}));
}

// Every cut of a valid file, empty input, files that are not JPEG at all,
// and a file of more scans than the decoder goes through (each scan passes
// over every block of the picture) end with 12, never with an exit or a
// crash; one of as many scans as it goes through converts.
TEST(ImageJpeg, TruncatedAndForeignFilesGiveTwelve) {
  TempDir dir;
  for (bool progressive : {false, true}) {
    const Bytes good = make_jpeg(40, 30, photo, false, 90, progressive);
    for (size_t n = 0; n < good.size(); n += (n < 700 ? 7 : 61)) {
      SCOPED_TRACE(testing::Message() << (progressive ? "progressive" : "baseline") << " cut to " << n);
      const auto path = dir.write("t.jpg", Bytes(good.begin(), good.begin() + static_cast<long>(n)));
      EXPECT_EQ(convert(path, kImageKindJpeg, 40, 30).rc, 12);
    }
  }
  EXPECT_EQ(convert(dir.write("bmp.jpg", make_bmp24(4, 4, photo)), kImageKindJpeg, 4, 4).rc, 12);
  EXPECT_EQ(convert(dir.write("txt.jpg", Bytes{'h', 'e', 'l', 'l', 'o'}), kImageKindJpeg, 4, 4).rc, 12);
  EXPECT_EQ(convert(dir.file("none.jpg"), kImageKindJpeg, 4, 4).rc, 11);
  const int most = kv::codecs::kMaxJpegScans;
  EXPECT_EQ(convert(dir.write("scans.jpg", kv::test::many_scan_jpeg(64, 48, most + 1)), kImageKindJpeg, 64, 48).rc, 12);
  EXPECT_EQ(convert(dir.write("scans.jpg", kv::test::many_scan_jpeg(64, 48, most)), kImageKindJpeg, 64, 48).rc, 0);
}

// JPEG files of a few kilobytes that claim a huge picture and many scans
// (libjpeg goes over every block a scan covers, and keeps every coefficient
// of a progressive picture): refused before any scan is decoded, with 9 for
// their size or 12, at no cost to speak of; a progressive photo converts.
// Each under a CPU ceiling far above what it takes: a reader that did the
// work such a file claims (seconds, gigabytes) fails there.
TEST(ImageJpeg, CostlyFilesAreRefusedBeforeTheirScans) {
  TempDir dir;
  for (const kv::test::CostlyJpeg& c : kv::test::costly_jpegs()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("costly.jpg", c.bytes);
    const kv::test::ChildPeak converted = kv::test::peak_in_child(
        [&] {
          const int rc = convert(path, kImageKindJpeg, 64, 48).rc;
          return c.shown ? rc == 0 : rc == 9 || rc == 12;
        },
        5);
    EXPECT_TRUE(converted.ended && converted.answer);
    EXPECT_LT(converted.growth, uint64_t{64} << 20);
  }
}

// Damage inside the file: any result is a defined code and no crash (the
// sanitizer build runs this too).
TEST(ImageJpeg, DamagedFilesNeverCrash) {
  TempDir dir;
  const Bytes good = make_jpeg(40, 30, photo);
  uint32_t seed = 777;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 300; ++round) {
    Bytes f = good;
    const int hits = 1 + static_cast<int>(next() % 6);
    for (int i = 0; i < hits; ++i) f[next() % f.size()] = static_cast<uint8_t>(next());
    const auto path = dir.write("d.jpg", f);
    const int rc = convert(path, kImageKindJpeg, 40, 30).rc;
    EXPECT_TRUE(rc == 0 || rc == 3 || rc == 9 || rc == 12) << "rc " << rc;
  }
}

// Pictures too large to decode are refused with 9 before any pixel is
// decoded: wider than a 16-bit 24-bit stride allows, or a small file whose
// header announces more rows than the decoder may hold (found with the fuzz
// target: 21000 x 65000 pixels, decoded blank past the data, took 4 GB).
TEST(ImageJpeg, TooLargePicturesGiveNine) {
  TempDir dir;
  const auto flat = [](int, int) { return Bgr{1, 2, 3}; };
  // Rewrites the size in the baseline frame header (FF C0, length, precision, height, width).
  const auto announce = [](Bytes f, int w, int h) {
    for (size_t i = 0; i + 9 < f.size(); ++i)
      if (f[i] == 0xFF && f[i + 1] == 0xC0) {
        f[i + 5] = static_cast<uint8_t>(h >> 8);
        f[i + 6] = static_cast<uint8_t>(h);
        f[i + 7] = static_cast<uint8_t>(w >> 8);
        f[i + 8] = static_cast<uint8_t>(w);
        break;
      }
    return f;
  };
  const struct {
    const char* name;
    Bytes file;
    int rc;
  } cases[] = {
      {"21845 wide", make_jpeg(21845, 8, flat, false, 10), 9},
      {"21844 wide", make_jpeg(21844, 8, flat, false, 10), 0},
      {"announces 21000 x 65000", announce(make_jpeg(8, 8, flat), 21000, 65000), 9},
      // Allowed: the rows the data lacks decode blank.
      {"announces 2000 x 1500", announce(make_jpeg(8, 8, flat), 2000, 1500), 0},
  };
  for (const auto& c : cases) {
    const auto path = dir.write("big.jpg", c.file);
    EXPECT_EQ(convert(path, kImageKindJpeg, 100, 8).rc, c.rc) << c.name;
  }
}
