// Text and path helpers of the plain layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "plain_test_support.h"
#include "scan/text_helpers.h"

using namespace kv::scan;

namespace {

// Each case goes through both the char-buffer and the std::string overloads, so the two must
// agree; a line of only CR/LF trims to empty.
TEST(TextHelpers, TrimLineRemovesOuterBlanksTabsAndLineEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {" \t key = v \r\n", "key = v"}, {"\r\n", ""}, {"x", "x"}, {"", ""}, {"a b\t", "a b"},
  };
  for (auto [in, out] : cases) {
    char buf[64];
    std::strcpy(buf, in);
    TrimLine(buf);
    EXPECT_STREQ(buf, out);
    std::string s = in;
    TrimLine(s);
    EXPECT_EQ(s, out);
  }
  // A null buffer must be accepted without touching memory; the test passes as long as this
  // returns.
  TrimLine(static_cast<char*>(nullptr));
}

TEST(TextHelpers, VirtualStorePaths) {
  setenv("APPDATA", "/home/u/AppData/Roaming", 1);
  // The Local folder is expected beside Roaming under the same parent, with a trailing slash.
  EXPECT_EQ(GetLocalAppDataDir(), "/home/u/AppData/Local/");
  EXPECT_EQ(GetVirtualStoreRoot(), "/home/u/AppData/Local/VirtualStore/");
  // The drive part C: is dropped, and the rest of the path is appended under the VirtualStore
  // root.
  EXPECT_EQ(VirtualStorePathOf("C:/Program Files/x.conf"), "/home/u/AppData/Local/VirtualStore/Program Files/x.conf");
  setenv("APPDATA", "Roaming", 1);
  EXPECT_EQ(GetLocalAppDataDir(), "Roaming");  // no separator: unchanged
  unsetenv("APPDATA");
}

TEST(TextHelpers, ConversionsAndCopies) {
  EXPECT_EQ(NarrowToWide("abc\xE9"), u"abc\u00E9");  // Windows-1252 by default
  EXPECT_EQ(WideToNarrow(u"abc\u00E9"), "abc\xE9");
  EXPECT_EQ(NarrowToWide(nullptr), u"");
  EXPECT_EQ(WideToNarrow(nullptr), "");
  char small[4];
  // At most size-1 characters are copied and then terminated, and the count is returned: a 4-byte
  // buffer takes 3 of 6.
  EXPECT_EQ(copy_text(small, sizeof small, "abcdef"), 3u);
  EXPECT_STREQ(small, "abc");
  char16_t wide[3];
  // The size counts characters, not bytes: 3 char16_t slots hold 2 characters plus the terminator.
  EXPECT_EQ(copy_text(wide, 3, std::u16string_view(u"xyz")), 2u);
  EXPECT_EQ(std::u16string(wide), u"xy");
  EXPECT_EQ(copy_text(static_cast<char*>(nullptr), 4, "a"), 0u);
}

using FileCheck = plain_test::TempDirTest;

TEST_F(FileCheck, FileExists) {
  plain_test::write_file(path("a.txt"), "x");
  EXPECT_EQ(FileExists(u"a.txt"), 1);
  EXPECT_EQ(FileExists(u"missing.txt"), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
  // The executable directory is expected to end with a separator.
  EXPECT_EQ(GetExeDirectory().back(), '/');
}

}  // namespace
