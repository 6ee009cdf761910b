// The simulator's starting image and host link, as the demo plays them: the
// demo's scanner (scripts/demo-scanner.sh, as scripts/demo.sh starts it)
// holds its model's default image from the installed layout, a model without
// an image refuses to start, and the Host Link code can be taken again by
// itself after the host leaves host link.
#include <gtest/gtest.h>
#include <platform/serial.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "port_helpers.h"
#include "sim_process.h"
#include "temp_folder.h"

// A namespace of its own: the test files share one compilation.
namespace demo_scanner {

using kv::test::hex;
using kv::test::SimProcess;
using kv::test::to_hex;

const char* kExitHostLink = "7E 80 05 01 00 00 00 84 7E";
const char* kCheckHostLink = "7E 80 05 02 00 00 00 87 7E";
const char* kAck = "7E 0F 00 00 00 00 00 0F 7E";
const char* kRefused = "7E 0E 00 21 00 00 00 2F 7E";

std::string exchange(kv::SerialPort& port, const char* request) {
  EXPECT_TRUE(simcheck::write_all(port, hex(request)));
  return to_hex(simcheck::read_frames(port, 1, 1000));
}

// The bytes of block `n` as the simulator holds them.
std::vector<uint8_t> block(SimProcess& sim, int n) {
  std::vector<std::string> reply;
  EXPECT_TRUE(sim.command("block " + std::to_string(n) + " show", reply));
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < reply.size(); ++i) {
    const std::vector<uint8_t> line = hex(reply[i]);
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::string device_value(SimProcess& sim, const std::string& key) {
  std::vector<std::string> reply;
  EXPECT_TRUE(sim.command("device-show", reply));
  for (const std::string& l : reply)
    if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
  return {};
}

TEST(DemoScanner, StartsFromTheA334ImageOfTheInstalledLayout) {
  std::ifstream in(KV_BIN_DIR "/bin/ZEVO_2D_A334.bin", std::ios::binary);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(image.size(), 1792u);
  auto sim = SimProcess::launched_by(KV_SOURCE_DIR "/scripts/demo-scanner.sh");
  ASSERT_TRUE(sim->running());
  std::vector<std::string> reply;
  ASSERT_TRUE(sim->command("id-show", reply));
  EXPECT_NE(std::find(reply.begin(), reply.end(),
                      "model KESTRAVON A334 [4B 45 53 54 52 41 56 4F 4E 20 41 33 33 34]"),
            reply.end());
  // The parameter block and the default block: the image, then FF.
  for (int n : {1, 7}) {
    const std::vector<uint8_t> bytes = block(*sim, n);
    ASSERT_EQ(bytes.size(), 2048u) << n;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin())) << n;
    EXPECT_EQ(std::count(bytes.begin() + 1792, bytes.end(), 0xFF), 2048 - 1792) << n;
  }
}

// Without its image the simulator would play a scanner with nothing enabled:
// it says why and ends; "--defaults none" asks for that scanner.
TEST(DemoScanner, AModelWithoutItsDefaultImageDoesNotStart) {
  struct Folder {
    std::string path = kv::test::make_temp_folder("kvsimdefaults-");
    ~Folder() { std::filesystem::remove_all(path); }
  } folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string& dir = folder.path;
  {
    plenzo::test::ChildProcess sim({KV_TEST_BIN_DIR "/scanner-sim", "--port-dir", dir, "--port", "9", "--id",
                                    "KESTRAVON F814"},
                                   {}, true);
    ASSERT_TRUE(sim.started());
    const auto line = sim.read_line(60000);
    ASSERT_TRUE(line.has_value());
    EXPECT_NE(line->find("no default image for the model \"KESTRAVON F814\""), std::string::npos) << *line;
    EXPECT_NE(line->find("/bin/ZEVO_2D_F814.bin"), std::string::npos) << *line;
    EXPECT_EQ(sim.wait(60000), 2);
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/COM9"));
  SimProcess none({"--id", "KESTRAVON F814", "--defaults", "none"});
  ASSERT_TRUE(none.running());
  const std::vector<uint8_t> bytes = block(none, 1);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xFF), 2048);
}

// The host leaves host link after an operation; a device with the rescan
// switch (the demo's) takes the Host Link code again at once, one without it
// refuses the host-link check until told otherwise.
TEST(DemoScanner, HostLinkRescanEntersHostLinkAgainAfterEachExit) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* check_after_exit;
  };
  const Case cases[] = {{"plain", {}, kRefused},
                        {"switch", {"--host-link-rescan"}, kAck},
                        {"control", {"--cmd", "host-link-rescan on"}, kAck}};
  for (const Case& c : cases) {
    SimProcess sim(c.args);
    ASSERT_TRUE(sim.running()) << c.name;
    auto port = simcheck::open_port(sim);
    ASSERT_TRUE(port) << c.name;
    EXPECT_EQ(exchange(*port, kCheckHostLink), kAck) << c.name;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(exchange(*port, kExitHostLink), kAck) << c.name;
      EXPECT_EQ(exchange(*port, kCheckHostLink), c.check_after_exit) << c.name << " " << i;
    }
    EXPECT_EQ(device_value(sim, "host-link-exits"), "2") << c.name;
  }
  auto demo = SimProcess::launched_by(KV_SOURCE_DIR "/scripts/demo-scanner.sh");
  ASSERT_TRUE(demo->running());
  auto port = simcheck::open_port(*demo);
  ASSERT_TRUE(port);
  EXPECT_EQ(exchange(*port, kExitHostLink), kAck);
  EXPECT_EQ(exchange(*port, kCheckHostLink), kAck);
}

}  // namespace demo_scanner
