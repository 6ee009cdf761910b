// Debug bitmaps: written only into the folder named by KESTRAVON_DEBUG_DIR.
#include <gtest/gtest.h>

#include <unistd.h>

#include "image_fixtures.h"

using namespace kv::test::image;
namespace fs = std::filesystem;

namespace {

// Each pixel gets a distinct colour from its coordinates. For the 20 x 20 inputs used here, x * 9
// reaches at most 171 and x + y at most 38, so no channel wraps.
Bgr colours(int x, int y) { return {uint8_t(x * 9), uint8_t(y * 9), uint8_t(x + y)}; }

class ImageDebug : public testing::Test {
 protected:
  // Moving into work_ means a debug file written relative to the working directory lands in work_,
  // where the second test looks for strays.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    // Saving the old directory first lets TearDown return there before work_ removes this folder.
    fs::current_path(work_.path());  // anything written "here" would show up
  }
  // Clearing the variable keeps the setting from leaking into later tests, whichever branch a test
  // took.
  void TearDown() override {
    ::unsetenv("KESTRAVON_DEBUG_DIR");
    fs::current_path(old_cwd_);
  }
  TempDir work_;
  fs::path old_cwd_;
};

}  // namespace

TEST_F(ImageDebug, WritesBothBitmapsIntoTheNamedFolder) {
  TempDir debug;
  ::setenv("KESTRAVON_DEBUG_DIR", debug.path().c_str(), 1);
  const auto path = work_.write("in.bmp", make_bmp24(20, 20, colours));
  // A 20 x 20 picture is scaled to 10 x 10, so both debug bitmaps come from the scaled picture.
  const Converted c = convert(path, kv::proto::kImageKindBitmap, 10, 10);
  ASSERT_EQ(c.rc, 0);
  const Bytes small8 = read_bytes(debug.file("small_8.bmp"));
  // The 8-bit debug bitmap must match, byte for byte, the first c.length bytes the conversion put
  // in its buffer.
  EXPECT_EQ(small8, Bytes(c.buffer.begin(), c.buffer.begin() + c.length));
  const Bytes small24 = read_bytes(debug.file("small_24.bmp"));
  // Each 10-pixel row is 30 bytes, padded to 32, so the file is the 54-byte header plus 320 bytes.
  ASSERT_EQ(small24.size(), 54u + 32 * 10);  // 10 x 10 at 3 bytes, rows padded to 32
  // Offset 28 holds the bits per pixel and offset 18 the width.
  EXPECT_EQ(get16(small24.data() + 28), 24);
  EXPECT_EQ(get32(small24.data() + 18), 10u);
}

TEST_F(ImageDebug, WritesNothingWithoutAnExistingFolder) {
  const auto path = work_.write("in.bmp", make_bmp24(20, 20, colours));
  // Unset, empty and missing folder are each tried in turn, and each conversion must still
  // succeed.
  for (const char* setting : {static_cast<const char*>(nullptr), "", "/nonexistent/kv-debug"}) {
    if (setting) ::setenv("KESTRAVON_DEBUG_DIR", setting, 1);
    else ::unsetenv("KESTRAVON_DEBUG_DIR");
    EXPECT_EQ(convert(path, kv::proto::kImageKindBitmap, 10, 10).rc, 0);
  }
  std::vector<std::string> names;
  // Only in.bmp may remain in the working directory, so no debug file fell back to it.
  for (const auto& e : fs::directory_iterator(work_.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"in.bmp"});
  EXPECT_FALSE(fs::exists("/nonexistent/kv-debug"));
}

// The debug folder may be one other users write to: links planted there at
// the debug names are not followed, and the conversion itself goes on.
TEST_F(ImageDebug, PlantedLinksInTheFolderAreNotFollowed) {
  TempDir debug;
  ::setenv("KESTRAVON_DEBUG_DIR", debug.path().c_str(), 1);
  const std::string victim = work_.write("victim", Bytes{'k', 'e', 'e', 'p'});
  // Both debug names are links to the victim file before the conversion runs.
  for (const char* name : {"small_8.bmp", "small_24.bmp"}) fs::create_symlink(victim, debug.file(name));
  const auto path = work_.write("in.bmp", make_bmp24(20, 20, colours));
  const Converted c = convert(path, kv::proto::kImageKindBitmap, 10, 10);
  EXPECT_EQ(c.rc, 0);
  // The victim still holds its four bytes, so nothing was written through a link.
  EXPECT_EQ(read_bytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
  // Each link is still a link, so it was neither followed nor replaced.
  for (const char* name : {"small_8.bmp", "small_24.bmp"}) EXPECT_TRUE(fs::is_symlink(debug.file(name))) << name;
}
