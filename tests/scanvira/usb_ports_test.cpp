// Which ports are the maker's USB ports, over the port folder and a fake
// sysfs tree.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_pair.h"
#include "scanvira/usb_ports.h"

namespace fs = std::filesystem;
using namespace kv::scanvira;

namespace {

// Each test gets a fresh temporary folder, and the environment points the port folder and the
// sysfs root into it. Clearing KESTRAVON_USB_VENDOR_ID keeps the default vendor in force until a
// test sets one.
class UsbPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kv::test::make_temp_dir("usbports");
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ + "/ports");
    setenv("KESTRAVON_PORT_DIR", (dir_ + "/ports").c_str(), 1);
    setenv("KESTRAVON_SYSFS_ROOT", (dir_ + "/sys").c_str(), 1);
    unsetenv("KESTRAVON_USB_VENDOR_ID");
  }
  void TearDown() override {
    unsetenv("KESTRAVON_PORT_DIR");
    unsetenv("KESTRAVON_SYSFS_ROOT");
    // Both pty ends stay open until here, so every COMn link resolves to a live device for the
    // whole test.
    for (int fd : fds_) ::close(fd);
    kv::test::remove_tree(dir_);
  }
  // COMn on a pseudo-terminal of its own; with ids, a USB device in the fake
  // sysfs tree behind it.
  void add_port(int n, const char* vendor = nullptr, const char* product = nullptr) {
    // COMn links to the pty's device path. The ids go in the device folder, one level above the
    // interface folder 1-1:1.0 that the tty's device link targets. The tty entry is named by the
    // path's last part, so /dev/pts/3 gives class/tty/3.
    int master = -1, slave = -1;
    char dev[256];
    ASSERT_EQ(::openpty(&master, &slave, dev, nullptr, nullptr), 0);
    fds_.push_back(master);
    fds_.push_back(slave);
    fs::create_symlink(dev, dir_ + "/ports/COM" + std::to_string(n));
    if (!vendor) return;
    const std::string usb = dir_ + "/sys/devices/usb1/1-" + std::to_string(n);
    fs::create_directories(usb + "/1-1:1.0");
    std::ofstream(usb + "/idVendor") << vendor << "\n";
    std::ofstream(usb + "/idProduct") << product << "\n";
    const std::string tty = dir_ + "/sys/class/tty/" + fs::path(dev).filename().string();
    fs::create_directories(tty);
    fs::create_symlink(usb + "/1-1:1.0", tty + "/device");
  }
  std::string dir_;
  std::vector<int> fds_;
};

}  // namespace

TEST_F(UsbPorts, U2cPortsAndTheEnginesAnswer) {
  // Vendor ids match in either case ("f0e1" and "F0E1"). The product decides U2C, so 1234 under
  // the same vendor does not count.
  add_port(70, "f0e1", "3800");  // U2C only
  add_port(7);                   // not USB
  add_port(5, "F0E1", "3600");   // U2C, and the engine's own USB port
  add_port(9, "F0E1", "1234");   // the maker's, another product
  add_port(12, "1234", "5800");  // another maker
  add_port(13, "F0E1", "5600");
  struct Case {
    const char16_t* name;
    int u2c;
    int usb;
  };
  const Case cases[] = {
      {u"COM70", 1, 1}, {u"COM7", 0, 0},  {u"com5", 1, 1},  {u"COM9", 0, 0}, {u"COM12", 0, 0},
      {u"COM13", 1, 1}, {u"COM99", 0, 0}, {u"LPT1", 0, 0},  {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    // The label narrows each char16_t unit to a char, which is enough for these ASCII names.
    const std::string label = c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) : "null";
    EXPECT_EQ(IsU2cPort(c.name), c.u2c) << label;
    EXPECT_EQ(IsUsbCommPort(c.name), c.usb) << label;
  }
  ListU2cPorts();
  ASSERT_EQ(U2cPortCount(), 3u);
  // Only COM5, COM13 and COM70 qualify, and the list's order is not fixed, hence the sort.
  std::vector<int> got = {U2cPortAt(0), U2cPortAt(1), U2cPortAt(2)};
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int>{5, 13, 70}));
  EXPECT_EQ(U2cPortAt(3), -1);

  // The setting replaces the vendor rather than adding one, so COM12 now counts and COM70 no
  // longer does.
  setenv("KESTRAVON_USB_VENDOR_ID", "1234", 1);
  EXPECT_EQ(IsUsbCommPort(u"COM12"), 1) << "the vendor is a setting";
  EXPECT_EQ(IsUsbCommPort(u"COM70"), 0);
  unsetenv("KESTRAVON_USB_VENDOR_ID");
}

TEST(U2cList, HoldsAtMost256Ports) {
  ListU2cPorts();
  const size_t before = U2cPortCount();
  // Entry i holds port i+1, so slot kMaxU2cPorts - 1 holds kMaxU2cPorts, whatever the list started
  // with.
  for (size_t i = before; i < kMaxU2cPorts; ++i) ASSERT_TRUE(AddU2cPort(static_cast<int>(i + 1)));
  EXPECT_FALSE(AddU2cPort(300)) << "a 257th port is refused";
  EXPECT_EQ(U2cPortCount(), kMaxU2cPorts);
  EXPECT_EQ(U2cPortAt(kMaxU2cPorts - 1), static_cast<int>(kMaxU2cPorts));
}
