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
#include "xvfb_server.h"

namespace fs = std::filesystem;

namespace plenzo {
namespace {

// Runs a program with its output into a file; its exit status.
int run_to_file(const std::vector<std::string>& argv, const std::string& out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

// A binary PPM (P6) of 8 or 16 bits a sample (xwdtopnm writes 16), as 8 bits.
std::optional<Ppm> read_ppm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Ppm ppm;
  in >> magic >> ppm.width >> ppm.height >> maxval;
  in.get();
  if (magic != "P6" || (maxval != 255 && maxval != 65535) || ppm.width <= 0 || ppm.height <= 0) return std::nullopt;
  const size_t samples = static_cast<size_t>(ppm.width) * ppm.height * 3;
  const size_t bytes = maxval == 255 ? 1 : 2;
  std::vector<uint8_t> raw(samples * bytes);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  if (!in) return std::nullopt;
  ppm.rgb.resize(samples);
  for (size_t i = 0; i < samples; ++i) ppm.rgb[i] = raw[i * bytes];  // the high byte comes first
  return ppm;
}

TEST(Xvfb, WindowShowsThePictureUprightCentredWithCutCorners) {
  using kv::test::find_program;
  const auto xvfb = find_program("Xvfb");
  const auto xwd = find_program("xwd");
  const auto xwdtopnm = find_program("xwdtopnm");
  const auto pnmtopng = find_program("pnmtopng");
  if (!xvfb || !xwd || !xwdtopnm || !pnmtopng) GTEST_SKIP() << "Xvfb, xwd or netpbm is not installed";
  const fs::path dir = fs::temp_directory_path() / ("kv-xvfb-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string mask = (dir / "mask.bmp").string();
  test::write_mask(mask, 822, 610, false, test::kMaskPixels);

  kv::test::XvfbServer server;
  const std::string display = server.start(*xvfb, "1024x768x24", true);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  test::ChildProcess window({std::string(KV_BIN_DIR) + "/plenzo_test_child", "xvfb-window", mask},
                            {{"DISPLAY", display},
                             {"QT_QPA_PLATFORM", "xcb"},
                             {"WAYLAND_DISPLAY", ""},
                             {"LSAN_OPTIONS", "suppressions=" KV_LSAN_SUPPRESSIONS}});
  const auto shown = window.read_line(60000);
  ASSERT_EQ(shown, "shown 101 79");

  const std::string xwd_file = (dir / "root.xwd").string(), ppm_file = (dir / "root.ppm").string();
  ASSERT_EQ(run_to_file({*xwd, "-root", "-silent", "-display", display}, xwd_file), 0);
  ASSERT_EQ(run_to_file({*xwdtopnm, xwd_file}, ppm_file), 0);
  const auto root = read_ppm(ppm_file);
  ASSERT_TRUE(root.has_value());
  run_to_file({*pnmtopng, ppm_file}, std::string(KV_TEST_OUT_DIR) + "/xvfb_window.png");
  ASSERT_EQ(root->width, 1024);
  ASSERT_EQ(root->height, 768);

  // The test picture: red x, green y (mod 256), blue 0x80, at (101, 79).
  auto picture = [](int x, int y) { return (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | 0x80; };
  int wrong = 0;
  for (int y = 0; y < 610; y += 7)
    for (int x = 0; x < 822; x += 5) {
      const bool cut = std::find(test::kMaskCut.begin(), test::kMaskCut.end(), Point{x, y}) != test::kMaskCut.end();
      if (!cut && root->at(101 + x, 79 + y) != picture(x, y) && ++wrong < 5)
        ADD_FAILURE() << "(" << x << "," << y << ") 0x" << std::hex << root->at(101 + x, 79 + y);
    }
  EXPECT_EQ(wrong, 0);
  for (Point p : {Point{0, 609}, Point{821, 609}, Point{4, 0}, Point{0, 4}, Point{817, 1}, Point{1, 1}, Point{3, 0}})
    EXPECT_EQ(root->at(101 + p.x, 79 + p.y), picture(p.x, p.y)) << p.x << "," << p.y;
  for (Point p : test::kMaskCut) EXPECT_EQ(root->at(101 + p.x, 79 + p.y), 0u) << "cut " << p.x << "," << p.y;
  for (Point p : {Point{100, 79}, Point{101, 78}, Point{923, 688}, Point{101, 689}, Point{0, 0}, Point{1023, 767}})
    EXPECT_EQ(root->at(p.x, p.y), 0u) << "root " << p.x << "," << p.y;

  window.close_input();
  EXPECT_EQ(window.wait(), 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace plenzo
