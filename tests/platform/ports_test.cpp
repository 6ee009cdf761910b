/*
 * Tests the serial port list, the port watcher and the USB id lookup. Ports are links named COM<n>
 * in the folder a PtyPort makes. A link is listed only if it resolves and its name is an exact
 * port name, and the list is sorted by number. The FakeSysfs tests set KESTRAVON_SYSFS_ROOT to a
 * temporary tree, so the USB ids and the legacy UART rule are read from files each test writes
 * itself.
 */
#include "platform/ports.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "blocked_thread.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "pty_port.h"
#include "sysfs.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// True only when a single entry matches all three at once: the number, the name "COM" followed by
// that number, and the device. For n=3, the name must be "COM3".
bool listed(const std::vector<kv::PortInfo>& ports, int n, const std::string& device) {
  for (const auto& p : ports)
    if (p.number == n && p.name == "COM" + std::to_string(n) && p.device == device) return true;
  return false;
}

TEST(PortList, LinksThatResolveAreListedSorted) {
  kv::test::PtyPort pty(7);
  pty.link(3);
  fs::create_symlink("/dev/kv-no-such-device", pty.dir() + "/COM9");
  std::ofstream(pty.dir() + "/notes.txt") << "not a port";
  fs::create_symlink(pty.slave(), pty.dir() + "/COM07");  // not a port name
  auto ports = kv::list_serial_ports();
  EXPECT_TRUE(listed(ports, 3, pty.slave()));
  EXPECT_TRUE(listed(ports, 7, pty.slave()));
  for (const auto& p : ports) EXPECT_NE(p.number, 9);
  // Each number must be strictly greater than the one before it, so a duplicate entry would fail
  // here just as a wrong order would.
  for (size_t i = 1; i < ports.size(); ++i) EXPECT_LT(ports[i - 1].number, ports[i].number);
  EXPECT_TRUE(kv::port_exists(7));
  EXPECT_FALSE(kv::port_exists(9));  // a dangling link hides the default device too
  EXPECT_FALSE(kv::port_exists(200));
}

TEST(PortWatcher, SeesANewLinkAndStopsOnRequest) {
  kv::test::PtyPort pty(7);
  kv::PortWatcher watcher;
  kv::clock::set_scale(1);
  pty.link(12);
  EXPECT_TRUE(watcher.wait_change(5000));
  EXPECT_TRUE(listed(kv::list_serial_ports(), 12, pty.slave()));
  fs::remove(pty.dir() + "/COM12");
  EXPECT_TRUE(watcher.wait_change(5000));

  // A pseudo-terminal no port links to is no change of the port list...
  int other = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  // The 200 ms window must pass with no change reported, although a new pseudo-terminal appeared
  // in it.
  EXPECT_FALSE(watcher.wait_change(200));
  close(other);
  // ...but the one behind COM7 going away is.
  pty.close_master();
  EXPECT_TRUE(watcher.wait_change(5000));
  for (const auto& p : kv::list_serial_ports()) EXPECT_NE(p.number, 7);
}

TEST(PortWatcher, StopRequestWakesAnInfiniteWait) {
  kv::test::PtyPort pty(7);
  std::atomic<int> result{-1};
  std::atomic<pid_t> tid{0};
  kv::Thread t;
  t.start([&] {
    kv::PortWatcher w;
    tid = kv::test::thread_id();
    result = w.wait_change(kv::kInfinite) ? 1 : 0;
  });
  // The stop request is sent only once the thread is seen blocked, so it has to wake a wait that
  // is already sleeping rather than one that has not yet started.
  ASSERT_TRUE(kv::test::wait_blocked(tid, kv::test::kPollCalls));
  t.request_stop();
  t.join();
  // A result of 0 means wait_change returned false: it was woken by the stop, not by a change.
  EXPECT_EQ(result.load(), 0);
}

class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kv::test::make_temp_folder("kv-sysfs-");
    setenv("KESTRAVON_SYSFS_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KESTRAVON_SYSFS_ROOT");
    fs::remove_all(root_);
  }
  // A tty whose device directory is `dev` (relative to root), with ids in `usb`.
  void add_tty(const std::string& tty, const std::string& dev) {
    fs::create_directories(root_ + "/" + dev + "/tty/" + tty);
    fs::create_directories(root_ + "/class/tty/" + tty);
    // From class/tty/<tty>, the link climbs three levels back to the root and then descends to
    // `dev`, so it resolves inside the fake tree.
    fs::create_directory_symlink("../../../" + dev, root_ + "/class/tty/" + tty + "/device");
  }
  void add_ids(const std::string& dir, const char* vendor, const char* product) {
    std::ofstream(root_ + "/" + dir + "/idVendor") << vendor << "\n";
    std::ofstream(root_ + "/" + dir + "/idProduct") << product << "\n";
  }
  std::string root_;
};

TEST_F(FakeSysfs, UsbIdsComeFromTheUsbDeviceAboveTheTty) {
  add_tty("ttyACM5", "devices/pci0000:00/usb1/1-2/1-2:1.0");
  // The ids sit on 1-2, the parent of the interface folder 1-2:1.0 that the tty hangs under, so
  // the lookup has to climb past that interface to find them.
  add_ids("devices/pci0000:00/usb1/1-2", "1a2b", "3600");
  add_tty("ttyS1", "devices/platform/serial8250");
  kv::test::PtyPort pty(3);
  fs::create_symlink("/dev/ttyACM5", pty.dir() + "/COM10");
  fs::create_symlink("/dev/ttyS1", pty.dir() + "/COM2");
  uint16_t vid = 0, pid = 0;
  EXPECT_TRUE(kv::port_usb_ids(10, vid, pid));
  EXPECT_EQ(vid, 0x1a2b);
  EXPECT_EQ(pid, 0x3600);
  EXPECT_FALSE(kv::port_usb_ids(2, vid, pid));   // a platform UART
  EXPECT_FALSE(kv::port_usb_ids(3, vid, pid));   // a pseudo-terminal
  // No COM0 link exists in the port folder.
  EXPECT_FALSE(kv::port_usb_ids(0, vid, pid));
}

TEST_F(FakeSysfs, AnEmptyLegacyUartSlotIsNotAPort) {
  // The rule on its own: this machine need not have a /dev/ttyS0.
  fs::create_directories(root_ + "/class/tty/ttyS0");
  std::ofstream(root_ + "/class/tty/ttyS0/type") << "0\n";
  // A type of "0" marks the slot as empty, and "4" as present.
  EXPECT_FALSE(kv::detail::uart_present("/dev/ttyS0"));
  std::ofstream(root_ + "/class/tty/ttyS0/type") << "4\n";
  EXPECT_TRUE(kv::detail::uart_present("/dev/ttyS0"));
  EXPECT_TRUE(kv::detail::uart_present("/dev/ttyS1"));  // no sysfs entry: nothing says it is empty
  fs::create_directories(root_ + "/class/tty/ttyACM0");
  std::ofstream(root_ + "/class/tty/ttyACM0/type") << "0\n";
  EXPECT_TRUE(kv::detail::uart_present("/dev/ttyACM0"));  // only legacy UART slots can be empty
}

}  // namespace
