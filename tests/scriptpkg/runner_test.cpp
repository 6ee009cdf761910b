// Starting a program without a shell and waiting for it on the project
// clock; private temporary folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "platform/clock.h"
#include "scriptpkg_support.h"

namespace kv {
namespace {

using test::read_file;
using test::TestFolder;

std::string read_text(const std::string& path) {
  const std::vector<uint8_t> b = read_file(path);
  return {b.begin(), b.end()};
}

TEST(RunAndWait, PassesTheArgumentsAsTheyAreWithNothingButNullStreams) {
  TestFolder dir;
  const std::string log = dir.path("log");
  // The stub reads these through the environment the child inherits, so the test can see the log
  // it writes.
  setenv("KV_STUB_MODE", "record", 1);
  setenv("KV_STUB_LOG", log.c_str(), 1);
  // A descriptor the child must not see.
  const int leak = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(leak, 0);
  // Spaces, an empty string and shell characters must each arrive as one unchanged argument, which
  // is only possible when no shell is involved.
  const std::vector<std::string> argv = {KV_STUB_PATH, "two words", "", "\"quoted\" & $(echo no)", "; rm -rf x"};
  EXPECT_EQ(RunAndWait(argv), 0);
  ::close(leak);
  unsetenv("KV_STUB_MODE");
  EXPECT_EQ(read_text(log), "arg:" + std::string(KV_STUB_PATH) +
                                "\narg:two words\narg:\narg:\"quoted\" & $(echo no)\narg:; rm -rf x\n"
                                "fds: 0 1 2\nnull:yes\nsession:own\n");
}

TEST(RunAndWait, FailsForAMissingProgram) {
  TestFolder dir;
  EXPECT_EQ(RunAndWait({dir.path("encrypt"), "a", "b", "c", "d"}), -1);
  // An empty argument list is refused with -1, like a program that does not exist.
  EXPECT_EQ(RunAndWait({}), -1);
}

TEST(RunAndWait, KillsAndReapsAChildThatOutlivesTheTimeOut) {
  setenv("KV_STUB_MODE", "hang", 1);
  // The project clock is scaled up; the wait, measured on the same clock, must still reach
  // kEncryptTimeoutMs.
  clock::set_scale(1000);
  const uint64_t start = clock::now_ms();
  EXPECT_EQ(RunAndWait({KV_STUB_PATH}, kEncryptTimeoutMs), -1);
  const uint64_t waited = clock::now_ms() - start;
  // Put back before the checks, so later tests see a normal clock.
  clock::set_scale(1);
  unsetenv("KV_STUB_MODE");
  EXPECT_GE(waited, kEncryptTimeoutMs);
  errno = 0;
  // ECHILD means the process has no children left, so the stub was both killed and reaped.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "the killed child was reaped";
}

TEST(PrivateTempFolder, IsOwnerOnlyUnderTmpdirAndGoesWithItsContent) {
  TestFolder base;
  const std::string outside = base.path("outside.txt");
  test::write_file(outside, test::bytes_of("keep"));
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  // TMPDIR is pointed at the test folder so the created folder lands inside it.
  setenv("TMPDIR", base.path().c_str(), 1);
  std::string path;
  {
    std::unique_ptr<PrivateTempFolder> f = PrivateTempFolder::create();
    // Put back right after create, before any ASSERT can leave the test early.
    if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    ASSERT_TRUE(f);
    path = f->path();
    EXPECT_EQ(path.rfind(base.path() + "/kvscp-", 0), 0u) << path;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    test::write_file(path + "/PK.scp", test::bytes_of("x"));
    // A link inside the folder that leads out of it. Removing the folder must delete the link, not
    // the file it points to.
    ASSERT_EQ(::symlink(outside.c_str(), (path + "/link").c_str()), 0);
  }
  EXPECT_EQ(::access(path.c_str(), F_OK), -1);
  EXPECT_EQ(read_text(outside), "keep") << "a link inside is removed, not followed";
}

}  // namespace
}  // namespace kv
