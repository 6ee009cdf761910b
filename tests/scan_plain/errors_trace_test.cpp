// The error pair and the trace log.
#include <gtest/gtest.h>

#include "plain_test_support.h"
#include "scan/library_state.h"
#include "scan/plain_errors.h"
#include "scan/plain_state.h"
#include "scan/trace_log.h"

using namespace kv::scan;

TEST(PlainErrors, PlainErrorWinsOverWorkerResultAndClearErrorClearsBoth) {
  ClearError();
  set_worker_result(kPlainBlockRead);
  EXPECT_EQ(GetError(), 16);  // only the worker result is set
  set_plain_error(kPlainNoScanner);
  EXPECT_EQ(GetError(), 17);  // a failed search after an earlier upload
  ClearError();
  EXPECT_EQ(GetError(), 0);
  EXPECT_EQ(g_plain.worker_result.load(), 0);
}

// Each test in its own folder with a library state, and so a trace log, of
// its own: the log opens at the state's first trace call.
class TraceLog : public plain_test::TempDirTest {
 protected:
  void TearDown() override {
    SetTraceinfile(0);
    TempDirTest::TearDown();
  }
  ScopedLibraryState state_;
};

TEST_F(TraceLog, CreatedByFirstCallWrittenOnlyWhileOn) {
  SetTraceinfile(0);
  trace2file("hidden");
  ASSERT_TRUE(std::filesystem::exists(path("trace.log")));
  EXPECT_EQ(plain_test::read_file(path("trace.log")), "");

  EXPECT_EQ(SetTraceinfile(1), 1);
  EXPECT_EQ(IfTraceOn(), 1);
  trace2file("abc");
  EXPECT_EQ(plain_test::read_file(path("trace.log")), "abc");  // flushed at once
  trace2file(nullptr);
  tracef("n=%d\r\n", 5);
  trace2file_tick("T");
  std::string text = plain_test::read_file(path("trace.log"));
  EXPECT_EQ(text.rfind("abcn=5\r\nTtick : ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "  \n\r");

  SetTraceinfile(0);
  trace2file_tick("off");
  tracef("off");
  EXPECT_EQ(plain_test::read_file(path("trace.log")), text);
}

// Another user linked trace.log in a shared current folder to a file of this
// user: the link is not followed, nothing is written, and once it is gone the
// log is made at the next call.
TEST_F(TraceLog, APlantedLinkIsNotFollowedAndTheLogIsTriedAgain) {
  plain_test::write_file(path("victim"), "keep");
  std::filesystem::create_symlink(path("victim"), path("trace.log"));
  SetTraceinfile(1);
  trace2file("secret");
  EXPECT_EQ(plain_test::read_file(path("victim")), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(path("trace.log")));
  std::filesystem::remove(path("trace.log"));
  trace2file("abc");
  SetTraceinfile(0);
  EXPECT_FALSE(std::filesystem::is_symlink(path("trace.log")));
  EXPECT_EQ(plain_test::read_file(path("trace.log")), "abc");
}
