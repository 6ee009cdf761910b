// The library state in force: a scoped state starts as the library does at
// load, takes every write, and gives the state before it back when it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "scan/library_state.h"
#include "scan/parameter_image.h"
#include "scan/transfer.h"

using namespace kv::scan;

namespace {

// Every value the observer below is given, in order; the test that uses it clears it first.
std::vector<int32_t> g_seen;
void see_progress(int32_t value) { g_seen.push_back(value); }

// The engine's working images; each one's byte at its own position marks it.
uint8_t* (*const kImages[])() = {parameter_image, formatting_image, default_image, scanner_default_copy,
                                 scanner_param_copy, device_block_buffer};

// Only the module text is set, and strcpy needs it to fit.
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
  // Image i gets 7 + i at byte i * 100, so each image carries a mark of its own that can be found
  // again after the inner state ends.
  for (size_t i = 0; i < std::size(kImages); ++i) kImages[i]()[i * 100] = static_cast<uint8_t>(7 + i);
  {
    ScopedLibraryState inner;
    EXPECT_EQ(&library_state(), &inner.state());
    EXPECT_FALSE(configuration_selected());
    EXPECT_EQ(current_offset_list(), nullptr);
    EXPECT_EQ(scanner_identity().module[0], 0);
    EXPECT_TRUE(stored_port_text().empty());
    // A fresh state starts with the pattern ZEVO, not the outer state's NOTHING.
    EXPECT_EQ(vendor_pattern(), "ZEVO");
    for (auto image : kImages)
      EXPECT_TRUE(std::all_of(image(), image() + kImageSize, [](uint8_t b) { return b == 0; }));
    // This write goes to the inner state's image and is gone once the outer state is back, so byte
    // 1 reads 0 afterwards.
    parameter_image()[1] = 0x55;
    set_scanner_identity(identity_of("inner"));
  }
  EXPECT_EQ(&library_state(), &outer.state());
  EXPECT_EQ(selected_configuration().module, "M");
  EXPECT_EQ(current_offset_list(), offsets);
  EXPECT_STREQ(scanner_identity().module, "outer");
  EXPECT_EQ(stored_port_text(), u"COM3:115200");
  EXPECT_EQ(vendor_pattern(), "NOTHING");
  for (size_t i = 0; i < std::size(kImages); ++i) EXPECT_EQ(kImages[i]()[i * 100], 7 + i) << i;
  EXPECT_EQ(parameter_image()[1], 0);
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
  // Only values reported while the watched state was in force reach the observer: 10 came under a
  // state without one, and 0 came after the watched state ended.
  EXPECT_EQ(g_seen, (std::vector<int32_t>{2, kProgressFinished}));
}

}  // namespace
