// The fixture of the tests against scanner-sim: a port folder the
// simulators share, a faster clock, and helpers to follow the search and
// the simulator's exchanges.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scan/plain_api.h"
#include "scan/plain_errors.h"
#include "scanvira/connection.h"
#include "scanvira_fixture.h"
#include "sim_process.h"

namespace sv_test {

using kv::test::SimProcess;
using namespace kv::scanvira;

// A port folder that two simulators share, with the machine's legacy serial
// slots hidden (a fake sysfs calls them empty), so the port list is theirs.
class SimTest : public MapTest {
 protected:
  using MapTest::MapTest;
  void SetUp() override {
    MapTest::SetUp();
    ports_ = path("ports");
    std::filesystem::create_directories(ports_);
    for (int n = 0; n < 4; ++n) {
      const std::string slot = path("sys/class/tty/ttyS" + std::to_string(n));
      std::filesystem::create_directories(slot);
      sv_test::write_text(slot + "/type", "0\n");
    }
    ::setenv("KESTRAVON_SYSFS_ROOT", path("sys").c_str(), 1);
    // The fixed pauses and time-outs of the search run four times faster.
    kv::clock::set_scale(4);
    ClearError();
    // No connection, and the search starts at the first rate, as at load:
    // the library remembers the rate that worked last for the process.
    SetConnectionMarker(-1);
    SetLastGoodRate(kRateFirst);
  }
  void TearDown() override {
    ExitHostLinkMode();
    kv::scanvira::set_trace_hook(nullptr);
    kv::clock::set_wait_hook(nullptr);
    kv::clock::set_scale(1);
    ::unsetenv("KESTRAVON_SYSFS_ROOT");
    MapTest::TearDown();
  }
  // Waits for the search to end: true when connected.
  static bool wait_search() {
    const uint64_t until = kv::clock::now_ms() + 120000;
    while (kv::clock::now_ms() < until) {
      if (GetError() != 0) return false;
      if (Connected()) {
        // The search releases the port once it has set the marker.
        ExchangeLock lock = LockExchange();
        return true;
      }
      kv::clock::sleep(50);
    }
    return false;
  }
  static std::string status(SimProcess& sim, const std::string& key) {
    std::vector<std::string> reply;
    sim.command("gen1 status", reply);
    for (const auto& l : reply)
      if (l.rfind(key + " ", 0) == 0 || l == key) return l.size() > key.size() ? l.substr(key.size() + 1) : "";
    return "?";
  }
  // The first-generation exchanges the simulator logged, by their header's name.
  static std::vector<std::string> exchange_names(SimProcess& sim) {
    std::vector<std::string> names;
    for (const auto& f : sim.host_frames()) names.emplace_back(f.begin(), f.begin() + std::min<size_t>(6, f.size()));
    return names;
  }
  std::string ports_;
};

}  // namespace sv_test
