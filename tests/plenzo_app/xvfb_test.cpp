// plenzo on a real X server (Xvfb 1024 x 768 x 24, black root, no window
// manager): where its window is, what it shows, and the exit sprite. The
// screen is kept as plenzo_xvfb.png in this test's build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app_fixture.h"
#include "child_process.h"
#include "platform/clock.h"
#include "private_root.h"
#include "screen_capture.h"
#include "xvfb_server.h"

namespace fs = std::filesystem;

namespace plenzo::test {
namespace {

using kv::test::find_program;

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int field(const std::string& text, const std::string& name) {
  std::smatch m;
  const std::regex re(name + R"(:\s+(-?\d+))");
  return std::regex_search(text, m, re) ? std::stoi(m[1]) : -1;
}

TEST(XvfbProgram, WindowPlacedAndCutAndTheExitSpriteEndsItWithStatus0) {
  const auto xvfb = find_program("Xvfb"), xwininfo = find_program("xwininfo"), xdotool = find_program("xdotool"),
             pnmtopng = find_program("pnmtopng");
  if (!xvfb || !xwininfo || !xdotool || !find_program("xwd") || !find_program("xwdtopnm") || !pnmtopng)
    GTEST_SKIP() << "Xvfb, xwininfo, xdotool, xwd or netpbm is not installed";
  kv::test::XvfbServer server;
  const std::string display = server.start(*xvfb, "1024x768x24", true);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  const fs::path bin = KV_BIN_DIR;
  const fs::path fonts = bin / "temp_fnts.fpk";
  std::ofstream(fonts) << "fonts";
  const std::string root = scratch() + "root-xvfb";
  const std::string run = kv::test::make_runtime_folder(root).string();
  ChildProcess plenzo({(bin / "plenzo").string()}, {{"DISPLAY", display},
                                                    {"QT_QPA_PLATFORM", "xcb"},
                                                    {"WAYLAND_DISPLAY", ""},
                                                    {"XDG_RUNTIME_DIR", run},
                                                    {kv::test::kPrivateRootVariable, root}});
  ASSERT_TRUE(plenzo.started());

  // The window, once mapped and painted.
  const std::string info_file = scratch() + "xwininfo.txt", stem = scratch() + "screen";
  std::string info;
  std::optional<kv::test::Ppm> screen;
  const uint64_t end = kv::clock::now_ms() + 30000;
  for (;;) {
    if (kv::test::run_to_file({*xwininfo, "-display", display, "-name", "Kestravon Dravelkit"}, info_file) == 0) {
      info = read_all(info_file);
      screen = kv::test::capture_root(display, stem);
      if (screen && screen->at(105, 83) != 0) break;
    }
    ASSERT_LT(kv::clock::now_ms(), end) << "no painted window";
    kv::clock::sleep(20);
  }
  kv::test::run_to_file({*pnmtopng, stem + ".ppm"}, std::string(KV_TEST_OUT_DIR) + "/plenzo_xvfb.png");
  EXPECT_EQ(field(info, "Absolute upper-left X"), 101);
  EXPECT_EQ(field(info, "Absolute upper-left Y"), 79);
  EXPECT_EQ(field(info, "Width"), 822);
  EXPECT_EQ(field(info, "Height"), 610);
  // The corner is cut (the mask is red there), the background picture shows at (4, 4).
  EXPECT_EQ(screen->at(101, 79), 0u);
  EXPECT_EQ(screen->at(105, 83), 0x28466Eu);

  // The exit sprite: 0x5708's width + 755 across, its face 26 down (16 below the sprite).
  const int x = 101 + 32 + 755 + 8, y = 79 + 26 + 6;
  setenv("DISPLAY", display.c_str(), 1);  // xdotool takes no display option
  ASSERT_EQ(kv::test::run_to_file({*xdotool, "mousemove", std::to_string(x), std::to_string(y)}, "/dev/null"), 0);
  EXPECT_EQ(kv::test::run_to_file({*xdotool, "click", "1"}, "/dev/null"), 0);
  EXPECT_EQ(plenzo.wait(), 0);
  EXPECT_FALSE(fs::exists(fonts));
}

}  // namespace
}  // namespace plenzo::test
