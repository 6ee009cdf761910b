// The simulator's starting image: a model without its default image refuses
// to start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "sim_process.h"
#include "temp_folder.h"

// A namespace of its own: the test files share one compilation.
namespace demo_scanner {

using kv::test::hex;
using kv::test::SimProcess;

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

}  // namespace demo_scanner
