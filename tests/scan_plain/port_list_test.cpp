// The port list of the plain layer: EnumSerialPort and IsUsbCommPort over the
// platform's port directory and a fake sysfs tree.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <platform/ports.h>
#include <platform/text.h>

#include "plain_test_support.h"
#include "scan/plain_api.h"
#include "scan/plain_state.h"

namespace fs = std::filesystem;

namespace {

// Points the library's port folder and sysfs root at folders of the test and clears any vendor
// override, so only the ports a test adds exist. TearDown undoes this and closes the
// pseudo-terminals.
class PortList : public plain_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(path("ports"));
    setenv("KESTRAVON_PORT_DIR", path("ports").c_str(), 1);
    setenv("KESTRAVON_SYSFS_ROOT", path("sys").c_str(), 1);
    unsetenv("KESTRAVON_USB_VENDOR_ID");
  }
  void TearDown() override {
    unsetenv("KESTRAVON_PORT_DIR");
    unsetenv("KESTRAVON_SYSFS_ROOT");
    unsetenv("KESTRAVON_USB_VENDOR_ID");
    TearDownPtys();
    TempDirTest::TearDown();
  }
  void TearDownPtys() {
    for (int fd : fds_) close(fd);
  }
  // COMn -> a pseudo-terminal of its own; its device name ("/dev/pts/N" -> "N")
  // names it in the fake sysfs tree.
  void add_port(int n, const char* usb_vendor = nullptr, const char* usb_product = nullptr) {
    int master = -1, slave = -1;
    char dev[256];
    ASSERT_EQ(openpty(&master, &slave, dev, nullptr, nullptr), 0);
    // Both ends stay open until TearDown, so the device that the COMn link points to keeps
    // existing.
    fds_.push_back(master);
    fds_.push_back(slave);
    std::string dev_name = fs::path(dev).filename();
    // The port number comes from the link's name in the port folder, not from the terminal.
    fs::create_symlink(dev, path("ports/COM" + std::to_string(n)));
    if (!usb_vendor) return;
    // Fakes a USB device whose idVendor and idProduct files sit one folder above its interface
    // folder. The tty's device link points at that interface, so a lookup goes from the tty name
    // through the device link to the parent's id files.
    std::string usb_dev = path("sys/devices/usb1/1-" + std::to_string(n));
    fs::create_directories(usb_dev + "/1-1:1.0");
    plain_test::write_file(usb_dev + "/idVendor", std::string(usb_vendor) + "\n");
    plain_test::write_file(usb_dev + "/idProduct", std::string(usb_product) + "\n");
    fs::create_directories(path("sys/class/tty/" + dev_name));
    fs::create_symlink(usb_dev + "/1-1:1.0", path("sys/class/tty/" + dev_name + "/device"));
  }
  std::vector<int> fds_;
  // The list order is not assumed: port 12 was added before port 3.
  int index_of(int number) {
    auto ports = kv::list_serial_ports();
    for (size_t i = 0; i < ports.size(); ++i)
      if (ports[i].number == number) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(PortList, EnumSerialPortGivesNumberAndName) {
  add_port(12);
  add_port(3);
  int i12 = index_of(12);
  ASSERT_GE(i12, 0);
  char16_t name[kEnumPortChars] = {};
  // The call returns the port number and writes the port's name. An index at the count or below
  // zero gives -1, and a null name still returns the number.
  EXPECT_EQ(EnumSerialPort(i12, name), 12);
  EXPECT_EQ(kv::text::to_utf8(name), "COM12");
  EXPECT_EQ(EnumSerialPort(index_of(3), name), 3);
  EXPECT_EQ(kv::text::to_utf8(name), "COM3");
  int count = static_cast<int>(kv::list_serial_ports().size());
  EXPECT_EQ(EnumSerialPort(count, name), -1);  // the end of the list
  EXPECT_EQ(EnumSerialPort(-1, name), -1);
  EXPECT_EQ(EnumSerialPort(i12, nullptr), 12);
}

TEST_F(PortList, IsUsbCommPortChecksVendorAndProduct) {
  // By default only vendor f0e1 with product 3600 counts, and a lower-case name is accepted.
  // Setting the variable below replaces the vendor: COM7, with vendor 1234 and product 3600, then
  // counts, and COM5 no longer does.
  add_port(5, "f0e1", "3600");
  add_port(6, "f0e1", "3800");
  add_port(7, "1234", "3600");
  add_port(8);
  EXPECT_EQ(IsUsbCommPort(u"COM5"), 1);
  EXPECT_EQ(IsUsbCommPort(u"com5"), 1);
  EXPECT_EQ(IsUsbCommPort(u"COM6"), 0);
  EXPECT_EQ(IsUsbCommPort(u"COM7"), 0);
  EXPECT_EQ(IsUsbCommPort(u"COM8"), 0);   // not a USB device
  EXPECT_EQ(IsUsbCommPort(u"COM99"), 0);  // no such port
  EXPECT_EQ(IsUsbCommPort(u"LPT1"), 0);
  EXPECT_EQ(IsUsbCommPort(nullptr), 0);
  setenv("KESTRAVON_USB_VENDOR_ID", "1234", 1);
  EXPECT_EQ(IsUsbCommPort(u"COM7"), 1);
  EXPECT_EQ(IsUsbCommPort(u"COM5"), 0);
}

}  // namespace
