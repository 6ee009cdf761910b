// Rescaling maps: averaging when shrinking, repeating when growing.
#include <gtest/gtest.h>

#include <memory>

#include "image_fixtures.h"

using namespace kv::test::image;
using kv::proto::BmpBuffer;

namespace {

// A top-down 24-bit picture in memory; pixel (x, y) is px(x, y).
struct Picture {
  int w, h;
  std::vector<uint8_t> rows;
  Picture(int w_, int h_, const PixelFn& px) : w(w_), h(h_) {
    const uint32_t stride = kv::proto::stride24(w);
    rows.assign(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Bgr c = px(x, y);
        uint8_t* p = &rows[stride * y + 3 * x];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
      }
  }
  BmpBuffer buffer() {
    BmpBuffer b;
    b.data = rows.data();
    b.width = w;
    b.height = h;
    b.stride = kv::proto::stride24(w);
    b.length = b.size = static_cast<uint32_t>(rows.size());
    return b;
  }
};

struct Zoomed {
  int rc;
  BmpBuffer out;
  std::unique_ptr<uint8_t[]> owner;
  Bgr at(int x, int y) const {
    const uint8_t* p = out.data + out.stride * y + 3 * x;
    return {p[0], p[1], p[2]};
  }
};

Zoomed zoom(Picture& src, int w, int h) {
  Zoomed z;
  z.out.width = w;
  z.out.height = h;
  z.rc = kv::proto::zoom_bmp24(src.buffer(), z.out, kv::proto::kZoomResample);
  z.owner.reset(z.out.data);
  return z;
}

Bgr distinct(int x, int y) {
  return {static_cast<uint8_t>(x * 10 + y), static_cast<uint8_t>(100 + x), static_cast<uint8_t>(200 + y)};
}

}  // namespace

TEST(ImageResample, HalvingAveragesEachTwoByTwoBlockRoundingDown) {
  Picture src(4, 4, [](int x, int y) {
    return Bgr{static_cast<uint8_t>(x * 3 + y * 7), static_cast<uint8_t>(x * x + y),
               static_cast<uint8_t>(255 - x - 2 * y)};
  });
  const Zoomed z = zoom(src, 2, 2);
  ASSERT_EQ(z.rc, 0);
  EXPECT_EQ(z.out.stride, 8u);
  EXPECT_EQ(z.out.length, 16u);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      int sum[3] = {};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p = &src.rows[12 * (2 * y + dy) + 3 * (2 * x + dx)];
          for (int k = 0; k < 3; ++k) sum[k] += p[k];
        }
      EXPECT_EQ(z.at(x, y), (Bgr{uint8_t(sum[0] / 4), uint8_t(sum[1] / 4), uint8_t(sum[2] / 4)}))
          << x << "," << y;
    }
}

// The rescaling rule is the 16.16 map with every growing step clamped to the
// last source pixel. When doubling, that rule reads source columns
// 0, 1, 1, 1 (map 0, 1, 1, 2, 2 clamped to 1), not 0, 0, 1, 1 as "repeat
// each pixel twice" would suggest. The rule holds; this test pins it.
TEST(ImageResample, DoublingFollowsTheMapRuleNotPlainRepetition) {
  Picture src(2, 2, distinct);
  const Zoomed z = zoom(src, 4, 4);
  ASSERT_EQ(z.rc, 0);
  const int from[4] = {0, 1, 1, 1};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(z.at(x, y), distinct(from[x], from[y])) << x << "," << y;

  // The 8-bit path samples with the same maps.
  uint8_t src8[8] = {1, 2, 0, 0, 3, 4, 0, 0};  // 2 x 2, stride 4
  uint8_t dst8[16] = {};
  BmpBuffer s, d;
  s.data = src8;
  s.width = s.height = 2;
  d.data = dst8;
  d.width = d.height = 4;
  ASSERT_EQ(kv::proto::ZoomBmp8(s, d), 0);
  const uint8_t want[16] = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4, 3, 4, 4, 4};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst8[i], want[i]) << i;
}

// Mixed directions: shrink across, grow down (and the reverse) keep each
// direction's own rule.
TEST(ImageResample, EachDirectionFollowsItsOwnRule) {
  Picture src(4, 2, distinct);
  Zoomed wide = zoom(src, 2, 4);  // columns averaged in pairs, rows 0, 1, 1, 1
  ASSERT_EQ(wide.rc, 0);
  const int rows[4] = {0, 1, 1, 1};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) {
      const Bgr a = distinct(2 * x, rows[y]), b = distinct(2 * x + 1, rows[y]);
      EXPECT_EQ(wide.at(x, y), (Bgr{uint8_t((a.b + b.b) / 2), uint8_t((a.g + b.g) / 2),
                                    uint8_t((a.r + b.r) / 2)}));
    }
  Picture tall(2, 4, distinct);
  Zoomed z = zoom(tall, 3, 1);  // every row summed; columns from map 0, 1, 1
  ASSERT_EQ(z.rc, 0);
  const int cols[3] = {0, 1, 1};
  for (int x = 0; x < 3; ++x) {
    int sum[3] = {};
    for (int y = 0; y < 4; ++y) {
      const Bgr c = distinct(cols[x], y);
      sum[0] += c.b, sum[1] += c.g, sum[2] += c.r;
    }
    EXPECT_EQ(z.at(x, 0), (Bgr{uint8_t(sum[0] / 4), uint8_t(sum[1] / 4), uint8_t(sum[2] / 4)}));
  }
}

TEST(ImageResample, RefusedSizesGiveNineAndNoPicture) {
  Picture src(3, 3, distinct);
  for (auto [w, h] : {std::pair{0, 5}, std::pair{241, 5}, std::pair{5, 0}, std::pair{5, 321},
                      std::pair{-1, -1}}) {
    Zoomed z = zoom(src, w, h);
    EXPECT_EQ(z.rc, 9) << w << " x " << h;
    EXPECT_EQ(z.out.data, nullptr);
  }
  BmpBuffer huge = src.buffer();
  huge.width = 65536;  // never read: refused on its size
  BmpBuffer out;
  out.width = out.height = 5;
  EXPECT_EQ(kv::proto::zoom_bmp24(huge, out, kv::proto::kZoomResample), 9);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(zoom(src, 240, 320).rc, 0);
}
