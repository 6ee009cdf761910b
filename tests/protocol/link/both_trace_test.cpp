// Trace lines: the scan build prints them only while the trace switch is on
// (they show every received byte); the tool build never prints them.
#include "link_fixture.h"
#include "protocol/trace.h"

using namespace kv::proto;
using namespace kv::proto::test;

TEST_F(DetachedSlot, TraceLinesOnlyWhileSwitchedOn) {
  const auto frame = B({0x7E, 0x0F, 0, 0, 0, 0, 0, 0x0F, 0x7E});
  testing::internal::CaptureStdout();
  feed(frame);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  set_trace(true);
  testing::internal::CaptureStdout();
  feed(frame);
  std::string out = testing::internal::GetCapturedStdout();
  set_trace(false);
#if KV_SCAN_BUILD
  EXPECT_EQ(out, "onCommReceiveData\n7e 0f 00 00 00 00 00 0f 7e \n");
#else
  EXPECT_EQ(out, "");
#endif

  testing::internal::CaptureStdout();
  feed(frame);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
