// End-to-end fixture: scanner-sim on a pseudo-terminal, opened through the API.
#pragma once
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection.h"
#include "fresh_slots.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "protocol/kestravon.h"
#include "sim_process.h"

namespace kv::proto::test {

// The library's running threads and this process's file descriptors, to see
// that closing leaves none behind.
inline int count_dir(const char* path) {
  int n = 0;
  if (DIR* d = opendir(path)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}
inline int thread_count() { return kv::running_thread_count(); }
inline int fd_count() { return count_dir("/proc/self/fd"); }

class SimLink : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_slots_as_new();
    kv::clock::set_scale(1);
  }
  void TearDown() override { kv::clock::set_scale(1); }

  // Opens the simulator's port; the slot behind the handle, or nullptr.
  ConnectionSlot* open(kv::test::SimProcess& sim, HConnect& h, const char* mode = ":115200") {
    std::string text = sim.port_name() + mode;
    h = SearchCOMA(text.c_str());
    return h == KV_INVALID_HCONNECT ? nullptr : slot_at_handle(h);
  }

  static std::string hexs(const std::vector<uint8_t>& v) { return kv::test::to_hex(v); }
};

}  // namespace kv::proto::test
