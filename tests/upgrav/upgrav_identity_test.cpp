// A device identity from an earlier upgrade never takes part in a later one:
// a Get ID reply without the vendor item leaves the vendor empty, and the
// package is refused as a foreign vendor's. The peer is the test itself on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "package_writer.h"
#include "pty_pair.h"
#include "upgrav/upgrade_run.h"
#include "upgrav/upgrav.h"

using namespace kv::test;
using namespace kv::upg;

namespace {

std::vector<uint8_t> frame(std::vector<uint8_t> plain) {
  uint8_t x = 0;
  for (uint8_t b : plain) x ^= b;
  plain.push_back(x);
  std::vector<uint8_t> wire = {0x7E};
  for (uint8_t b : plain) {
    const int code = b == 0x7E ? 0 : b == 0x5C ? 1 : b == 0x06 ? 2 : b == 0x15 ? 3 : b == 0x11 ? 4 : b == 0x13 ? 5 : -1;
    if (code < 0) {
      wire.push_back(b);
    } else {
      wire.push_back(0x5C);
      wire.push_back(static_cast<uint8_t>(code));
    }
  }
  wire.push_back(0x7E);
  return wire;
}

void add_item(std::vector<uint8_t>& d, uint8_t id, const std::string& v) {
  d.insert(d.end(), {0, id, 0, static_cast<uint8_t>(v.size())});
  d.insert(d.end(), v.begin(), v.end());
}

}  // namespace

TEST(DeviceIdentity, ClearedBeforeEveryGetId) {
  PtyPair pty(11);
  ASSERT_TRUE(pty.ok());
  const std::string dir = make_temp_dir("ident");
  PackageRecipe recipe;
  recipe.total_size = 30000;
  const std::string pkg = dir + "/fw.pkg";
  ASSERT_TRUE(write_file(pkg, build_package(recipe)));

  // Answers Get ID with model and firmware only, no vendor.
  std::atomic<bool> stop{false};
  std::thread peer([&] {
    std::vector<uint8_t> seen;
    while (!stop) {
      auto got = pty.read(64, 100);
      seen.insert(seen.end(), got.begin(), got.end());
      if (seen.size() >= 2 && seen[1] == 0xD6 && std::count(seen.begin(), seen.end(), 0x7E) >= 2) {
        std::vector<uint8_t> data;
        add_item(data, 1, "KESTRAVON A334");
        add_item(data, 3, "1-2.07-2.01");
        std::vector<uint8_t> plain = {0x17, 0x00, 0x01, 0x00, 0x00, static_cast<uint8_t>(data.size())};
        plain.insert(plain.end(), data.begin(), data.end());
        pty.write(frame(plain));
        seen.clear();
      }
    }
  });
  setcom(11);
  std::strcpy(upg_device().vendor, "ZEVO");  // what an earlier scanner reported
  EXPECT_EQ(start_upgrade(pkg.c_str()), -3);
  EXPECT_STREQ(upg_device().vendor, "");
  EXPECT_STREQ(upg_device().model, "KESTRAVON A334");
  stop = true;
  peer.join();
  remove_tree(dir);
}
