// The library state in force: a scoped state starts as the library does at
// load, takes every write, and gives the state before it back when it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scan/library_state.h"
#include "scan/transfer.h"

using namespace kv::scan;

namespace {

std::vector<int32_t> g_seen;
void see_progress(int32_t value) { g_seen.push_back(value); }

ScannerIdentity identity_of(const char* module) {
  ScannerIdentity id;
  std::strcpy(id.module, module);
  return id;
}

TEST(LibraryState, AScopedStateStartsFreshAndHandsTheOldOneBack) {
  const int32_t offsets[4] = {};
  ScopedLibraryState outer;
  StoreSelection({.family = "ZEVO", .module = "M", .version = "1.00", .offsets = offsets});
  set_scanner_identity(identity_of("outer"));
  set_stored_port_text(u"COM3:115200");
  set_vendor_pattern("NOTHING");
  device_block_buffer()[0] = 7;
  {
    ScopedLibraryState inner;
    EXPECT_EQ(&library_state(), &inner.state());
    EXPECT_FALSE(configuration_selected());
    EXPECT_EQ(current_offset_list(), nullptr);
    EXPECT_EQ(scanner_identity().module[0], 0);
    EXPECT_TRUE(stored_port_text().empty());
    EXPECT_EQ(vendor_pattern(), "ZEVO");
    EXPECT_EQ(device_block_buffer()[0], 0);
    set_scanner_identity(identity_of("inner"));
  }
  EXPECT_EQ(&library_state(), &outer.state());
  EXPECT_EQ(selected_configuration().module, "M");
  EXPECT_EQ(current_offset_list(), offsets);
  EXPECT_STREQ(scanner_identity().module, "outer");
  EXPECT_EQ(stored_port_text(), u"COM3:115200");
  EXPECT_EQ(vendor_pattern(), "NOTHING");
  EXPECT_EQ(device_block_buffer()[0], 7);
}

TEST(LibraryState, ProgressGoesToTheObserverOfTheStateInForce) {
  g_seen.clear();
  LibrarySettings watching;
  watching.progress_observer = see_progress;
  {
    ScopedLibraryState watched(watching);
    set_upload_progress(2);
    {
      ScopedLibraryState unwatched;
      set_upload_progress(10);
    }
    set_upload_progress(kProgressFinished);
  }
  set_upload_progress(0);
  EXPECT_EQ(g_seen, (std::vector<int32_t>{2, kProgressFinished}));
}

}  // namespace
