// The scan build converts the same way but writes no debug bitmaps, and
// prints its trace lines to standard output while tracing is on.
#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "protocol/trace.h"

using namespace kv::test::image;

TEST(ScanImage, NoDebugBitmapsAndTraceLinesOnStdout) {
  TempDir dir, debug;
  ::setenv("KESTRAVON_DEBUG_DIR", debug.path().c_str(), 1);
  const auto path = dir.write("in.bmp", make_bmp24(20, 20, [](int x, int y) {
    return Bgr{uint8_t(x * 9), uint8_t(y * 9), uint8_t(x + y)};
  }));
  kv::proto::set_trace(true);
  testing::internal::CaptureStdout();
  const Converted c = convert(path, kv::proto::kImageKindBitmap, 10, 10);
  const Converted missing = convert(dir.file("none.bmp"), kv::proto::kImageKindBitmap, 10, 10);
  const std::string out = testing::internal::GetCapturedStdout();
  kv::proto::set_trace(false);
  ::unsetenv("KESTRAVON_DEBUG_DIR");
  ASSERT_EQ(c.rc, 0);
  EXPECT_EQ(missing.rc, 11);
  EXPECT_TRUE(std::filesystem::is_empty(debug.path()));
  EXPECT_EQ(out,
            "befor zoom_bmp24\nzoom_bmp24\ninit_mid_cut\ndither\n"
            "Open image file failed.\n");
}
