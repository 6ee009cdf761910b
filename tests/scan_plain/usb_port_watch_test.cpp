// Waiting for a USB virtual COM port to go and come back, and reopening it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <platform/clock.h>
#include <platform/text.h>

#include "plain_test_map.h"
#include "plain_test_support.h"
#include "scan/config_map.h"
#include "scan/global_connection.h"
#include "scan/library_state.h"
#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/port_search.h"
#include "scan/trace_log.h"
#include "sim_process.h"

using namespace kv::scan;
using kv::test::SimProcess;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

class UsbPortWatch : public plain_test::LinkMapTest {
 protected:
  ScopedLibraryState state_;
  void TearDown() override {
    SetTraceinfile(0);
    kv::clock::set_scale(1);
    TempDirTest::TearDown();
  }
  // The waits for a change of the port list that have ended, as the trace
  // (./trace.log of this test's folder, state_'s) tells them.
  int waits_for_a_change() {
    const std::string text = plain_test::read_file(path("trace.log"));
    int n = 0;
    for (size_t at = 0; (at = text.find("WaitForComChange", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  // Takes the simulator's port away after `gone_after_ms` (as a
  // re-enumerating USB device does) and brings it back `back_after_ms` later
  // (never when negative), on a thread of its own.
  std::thread unplug(SimProcess& sim, int back_after_ms, int gone_after_ms = 0) {
    std::string link = sim.port_dir() + "/" + sim.port_name();
    std::string target = fs::read_symlink(link);
    if (gone_after_ms == 0) fs::remove(link);
    return std::thread([=] {
      if (gone_after_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gone_after_ms));  // the device's own time
        fs::remove(link);
      }
      if (back_after_ms < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(back_after_ms));  // likewise
      fs::create_symlink(target, link);
    });
  }
};

TEST_F(UsbPortWatch, PortPresentAndWaitForComChange) {
  SimProcess sim;
  ASSERT_TRUE(sim.running());
  std::u16string name = kv::text::from_utf8(sim.port_name());
  EXPECT_EQ(PortPresent(name), 1);
  EXPECT_EQ(PortPresent(u"com" + name.substr(3)), 1);  // any case
  EXPECT_EQ(PortPresent(u"COM250"), 0);

  EXPECT_EQ(WaitForComChange(100), 258);  // nothing changed
  EXPECT_EQ(g_plain.com_change.load(), 0);
  std::thread t = unplug(sim, 200);
  EXPECT_EQ(WaitForComChange(5000), 0);  // the link went away
  EXPECT_EQ(g_plain.com_change.load(), 1);
  t.join();
}

TEST_F(UsbPortWatch, UsbComNeedsAStoredPort) {
  set_stored_port_text(u"");
  EXPECT_EQ(UsbCom(), 17);
}

TEST_F(UsbPortWatch, UsbComReopensThePortWhenItComesBack) {
  SimProcess sim;
  ASSERT_TRUE(sim.running());
  set_stored_port_text(kv::text::from_utf8(sim.port_name() + ":115200"));
  std::thread t = unplug(sim, 1500);
  auto start = Clock::now();
  EXPECT_EQ(UsbCom(), 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_TRUE(has_connection_handle());
  t.join();
  DisconnectGlobal();
}

const char16_t* g_started_with = nullptr;
void record_upgrade(const char16_t* path) { g_started_with = path; }

TEST_F(UsbPortWatch, WaitUsbPortThenUpgradeStartsTheUpgradeOnTheReturnedPort) {
  SimProcess sim;
  ASSERT_TRUE(sim.running());
  set_stored_port_text(kv::text::from_utf8(sim.port_name() + ":115200"));
  g_plain.ready = -1;
  ASSERT_EQ(SetTraceinfile(1), 1);
  // Gone at the first look: the first loop hands over to UsbCom at once, so
  // the second wait for a change the trace tells is UsbCom's. Once it is
  // over the port comes back, and a search's end is marked as well: a
  // function still in its first loop, sitting out its 6 s, would stop there
  // without an upgrade.
  const std::string link = sim.port_dir() + "/" + sim.port_name();
  const fs::path target = fs::read_symlink(link);
  fs::remove(link);
  std::atomic<bool> over{false};
  std::thread back([&] {
    while (!over && waits_for_a_change() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    g_plain.ready = 5;
    fs::create_symlink(target, link);
  });
  g_started_with = nullptr;
  EXPECT_EQ(WaitUsbPortThenUpgrade(u"fw.pkg", record_upgrade), 1);
  over = true;
  back.join();
  ASSERT_NE(g_started_with, nullptr);
  EXPECT_EQ(std::u16string(g_started_with), u"fw.pkg");
  EXPECT_EQ(GetError(), 0);
  EXPECT_TRUE(has_connection_handle());
  DisconnectGlobal();
}

TEST_F(UsbPortWatch, WaitUsbPortThenUpgradeReportsAPortThatNeverReturns) {
  kv::clock::set_scale(50);  // a minute of waiting in about a second
  SimProcess sim;
  ASSERT_TRUE(sim.running());
  set_stored_port_text(kv::text::from_utf8(sim.port_name() + ":115200"));
  g_plain.ready = -1;
  std::thread t = unplug(sim, -1);
  g_started_with = nullptr;
  EXPECT_EQ(WaitUsbPortThenUpgrade(u"fw.pkg", record_upgrade), 1);
  EXPECT_EQ(g_started_with, nullptr);
  EXPECT_EQ(GetError(), 17);
  t.join();
}

TEST_F(UsbPortWatch, WaitUsbPortThenUpgradeReturnsAtOnceAfterASearch) {
  g_plain.ready = 5;
  g_started_with = nullptr;
  ASSERT_EQ(SetTraceinfile(1), 1);
  EXPECT_EQ(WaitUsbPortThenUpgrade(u"fw.pkg", record_upgrade), 1);
  EXPECT_EQ(waits_for_a_change(), 0) << "not the first 1 s wait for a change";
  EXPECT_EQ(g_started_with, nullptr);
}

}  // namespace
