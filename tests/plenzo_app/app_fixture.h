// The application started once per test process over the headless host, as
// the program starts it over Qt: scan bound from the build's program folder,
// the main window built, the message socket bound in a private folder of the
// test's own. Tests drive it with records and read what was presented.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "libplenzo/host/headless_host.h"
#include "platform/clock.h"
#include "plenzo/app/main_window.h"
#include "libplenzo/controls/dialog/dialog.h"

namespace plenzo::test {

kv::host::HeadlessHost& app_host();
// Runs the loop over what is queued and the timers due within `ms`.
void pump(uint64_t ms = 0);
// A scratch folder of this test process (ends in '/').
const std::string& scratch();
// Folder of linked ports (KESTRAVON_PORT_DIR) with exactly these numbers
// linked to /dev/null (a negative number: that port linked to nothing).
void link_ports(std::initializer_list<int> numbers);
std::string u8(std::u16string_view s);
// The build's program folder.
inline const std::filesystem::path kBin = KV_BIN_DIR;
// A PNG as straight RGBA rows; empty when it cannot be read.
std::vector<uint8_t> read_rgba(const std::filesystem::path& path, int* width, int* height);
// 0xRRGGBB of a drawn picture of the program folder (img/<file>) at (x, y);
// 0 when it cannot be read or the point is outside.
uint32_t picture_pixel(const char* file, int x, int y);
// The last dialog opened in the dialog layer, or null.
kv::ui::DialogRecord* top_dialog();
// Hides every box still showing, unanswered.
void close_dialogs();
// Pumps the window (50 ms of its clock a round, the library's threads a
// little real time) until `done` or 60 s of the platform clock.
template <class F>
bool pump_until(F done) {
  const uint64_t end = kv::clock::now_ms() + 60000;
  while (!done()) {
    if (kv::clock::now_ms() > end) return false;
    pump(50);
    kv::clock::sleep(1);
  }
  return true;
}
// The texts of the operation page's status lines, first to last.
std::vector<std::string> status_lines();

// Restores every slot of the binding after a test replaced some.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace plenzo::test
