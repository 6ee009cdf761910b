// The Qt host on a real X server: Xvfb with a black root and no window
// manager. The screen is read back with xwd and xwdtopnm; the picture is
// kept as xvfb_window.png in this test's build folder.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "child_process.h"
#include "test_bitmaps.h"
#include "screen_capture.h"
#include "xvfb_server.h"

using namespace kv::host;

namespace fs = std::filesystem;

namespace plenzo {
namespace {

using kv::test::read_ppm;
using kv::test::run_to_file;

TEST(Xvfb, WindowShowsThePictureUprightCentredWithCutCorners) {
  using kv::test::find_program;
  const auto xvfb = find_program("Xvfb");
  const auto xwd = find_program("xwd");
  const auto xwdtopnm = find_program("xwdtopnm");
  const auto pnmtopng = find_program("pnmtopng");
  // The test is skipped, not failed, when any tool is missing.
  if (!xvfb || !xwd || !xwdtopnm || !pnmtopng) GTEST_SKIP() << "Xvfb, xwd or netpbm is not installed";
  const fs::path dir = fs::temp_directory_path() / ("kv-xvfb-" + std::to_string(getpid()));
  // Clears anything left by an earlier run with the same process id.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string mask = (dir / "mask.bmp").string();
  // A full-size bottom-up mask with the same pixels the shell tests use.
  test::write_mask(mask, 822, 610, false, test::kMaskPixels);

  kv::test::XvfbServer server;
  const std::string display = server.start(*xvfb, "1024x768x24", true);
  // An empty display name means the server did not start.
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  // The child shows the window with this mask. The environment forces Qt onto X11 and clears the
  // Wayland display.
  test::ChildProcess window({std::string(KV_TEST_BIN_DIR) + "/plenzo_test_child", "xvfb-window", mask},
                            {{"DISPLAY", display},
                             {"QT_QPA_PLATFORM", "xcb"},
                             {"WAYLAND_DISPLAY", ""},
                             {"LSAN_OPTIONS", "suppressions=" KV_LSAN_SUPPRESSIONS}});
  // The child reports the window position, and the wait allows up to 60 seconds.
  const auto shown = window.read_line(60000);
  ASSERT_EQ(shown, "shown 101 79");

  const std::string xwd_file = (dir / "root.xwd").string(), ppm_file = (dir / "root.ppm").string();
  // Dumps the root window, then converts it to PPM for reading.
  ASSERT_EQ(run_to_file({*xwd, "-root", "-silent", "-display", display}, xwd_file), 0);
  ASSERT_EQ(run_to_file({*xwdtopnm, xwd_file}, ppm_file), 0);
  const auto root = read_ppm(ppm_file);
  ASSERT_TRUE(root.has_value());
  // The PNG is kept for a person to inspect, and its result is not checked.
  run_to_file({*pnmtopng, ppm_file}, std::string(KV_TEST_OUT_DIR) + "/xvfb_window.png");
  ASSERT_EQ(root->width, 1024);
  ASSERT_EQ(root->height, 768);

  // The test picture: red x, green y (mod 256), blue 0x80, at (101, 79).
  auto picture = [](int x, int y) { return (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | 0x80; };
  int wrong = 0;
  // Samples every 7th row and every 5th column, skipping the cut pixels. Every mismatch is
  // counted, but only the first four are reported.
  for (int y = 0; y < 610; y += 7)
    for (int x = 0; x < 822; x += 5) {
      const bool cut = std::find(test::kMaskCut.begin(), test::kMaskCut.end(), Point{x, y}) != test::kMaskCut.end();
      if (!cut && root->at(101 + x, 79 + y) != picture(x, y) && ++wrong < 5)
        ADD_FAILURE() << "(" << x << "," << y << ") 0x" << std::hex << root->at(101 + x, 79 + y);
    }
  EXPECT_EQ(wrong, 0);
  // The bottom corners and the red pixels that are not cut show the picture, so the mask's colour
  // never reaches the screen.
  for (Point p : {Point{0, 609}, Point{821, 609}, Point{4, 0}, Point{0, 4}, Point{817, 1}, Point{1, 1}, Point{3, 0}})
    EXPECT_EQ(root->at(101 + p.x, 79 + p.y), picture(p.x, p.y)) << p.x << "," << p.y;
  // Cut pixels show the black root behind the window.
  for (Point p : test::kMaskCut) EXPECT_EQ(root->at(101 + p.x, 79 + p.y), 0u) << "cut " << p.x << "," << p.y;
  // Pixels just outside the client and at the screen corners stay black: no frame is drawn around
  // the window.
  for (Point p : {Point{100, 79}, Point{101, 78}, Point{923, 688}, Point{101, 689}, Point{0, 0}, Point{1023, 767}})
    EXPECT_EQ(root->at(p.x, p.y), 0u) << "root " << p.x << "," << p.y;

  // After its input is closed, the child must exit with status 0.
  window.close_input();
  EXPECT_EQ(window.wait(), 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plenzo
