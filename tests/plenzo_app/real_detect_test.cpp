// AutoDetect through the real scanner libraries: two silent pseudo-terminals
// and scanner-sim on the third port. The library's search threads run in
// real time; the test pumps the window's timers and waits through the
// platform clock, bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app_fixture.h"
#include "libplenzo/controls/dialog/dialog.h"
#include "plenzo/binding/scan_binding.h"
#include "platform/clock.h"
#include "sim_process.h"
#include "plenzo/app/window_state.h"

namespace fs = std::filesystem;

namespace plenzo::test {
namespace {

// A pseudo-terminal nobody answers on, linked as COMn.
struct SilentPort {
  int master = -1;
  SilentPort(const std::string& dir, int n) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    fs::create_symlink(ptsname(master), dir + "/COM" + std::to_string(n));
  }
  ~SilentPort() {
    if (master >= 0) close(master);
  }
};

using RealDetect = AppTest;

TEST_F(RealDetect, ThreePortsWithScannerSimOnTheThird) {
  // The libraries' time-outs on the silent ports, eight times faster (their
  // clocks start with the first search, after this).
  setenv("KESTRAVON_CLOCK_SCALE", "8", 1);
  const std::string dir = scratch() + "real-ports";
  fs::remove_all(dir);
  fs::create_directories(dir);
  SilentPort one(dir, 1), two(dir, 2);
  ASSERT_GE(one.master, 0);
  ASSERT_GE(two.master, 0);
  kv::test::SimProcess sim({"--vendor", "ZEVO", "--id", "KESTRAVON A334", "--firmware", "KV2-1.00-1.00.05"}, 3, dir);
  ASSERT_TRUE(sim.running());
  setenv("KESTRAVON_PORT_DIR", dir.c_str(), 1);

  window_state().document_commands.request_document_command(9);
  pump();
  app_host().click(688 + 10, 209 + 10);  // AutoDetect
  pump();
  ASSERT_NE(auto_detect_dialog(), nullptr);
  // What the dialog showed, each distinct state once.
  std::vector<std::tuple<int, int, std::string>> seen;
  // Only a guard against a search that never ends: the silent ports' waits
  // last at least the peer floor in real time, so virtual time runs on.
  const uint64_t end = kv::clock::now_ms() + 600000;
  for (;;) {
    pump(100);
    const AutoDetectView v = auto_detect_view();
    const auto state = std::make_tuple(v.bar_value, v.bar_max, u8(v.label));
    if (seen.empty() || seen.back() != state) seen.push_back(state);
    if (v.user_value == -2) break;
    ASSERT_LT(kv::clock::now_ms(), end) << "the search did not end";
    kv::clock::sleep(5);
  }
  const std::vector<std::tuple<int, int, std::string>> expected = {
      {0, 100, "Conneting ..."}, {0, 3, "COM1"}, {1, 3, "COM2"}, {2, 3, "COM3"},
      {1, 1, "Searching successful as: COM3"}};
  // The first state may pass between two pumps.
  std::vector<std::tuple<int, int, std::string>> got = seen;
  if (!got.empty() && got.front() == expected.front()) got.erase(got.begin());
  const std::vector<std::tuple<int, int, std::string>> steps(expected.begin() + 1, expected.end());
  EXPECT_EQ(got, steps);
  EXPECT_EQ(u8(get_port_text()), "COM3");
  EXPECT_EQ(plenzo::is_2d_library_loaded(), 1);  // scan answered on COM3
  EXPECT_EQ(u8(auto_detect_view().button), "Close");
  app_host().click(170 + 215 + 10, 195 + 115 + 10);  // "Close" closes
  pump();
  EXPECT_EQ(auto_detect_dialog(), nullptr);
  if (const auto& b = plenzo::scan_binding(); b.ExitHostLinkMode) b.ExitHostLinkMode();
}

}  // namespace
}  // namespace plenzo::test
