// Internal blocks moved in 1024-byte pages.
#include "device_fixture.h"

namespace devtest {
namespace {

using BlockTest = DeviceTest;

// Records each progress callback call as a (user value, bytes done) pair, in call order; it is a
// global because the callback is a plain function, so each test clears it before a transfer.
struct ProgressLog {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
};
ProgressLog g_progress;
void record_progress(uint32_t user, uint32_t done) { g_progress.calls.push_back({user, done}); }

// Byte i is seed + 13*i + i/256, truncated to 8 bits. Since 13*256 is a multiple of 256, bytes 0
// and 256 would match without the i/256 term; with it they differ by 1, so a misplaced 256-byte
// stretch shows up.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13 + i / 256);
  return b;
}

// The pages the simulator recorded as written.
std::vector<kv::test::PageWrite> page_writes(DeviceTest& t) {
  return kv::test::parse_page_writes(t.ctl_lines("block-writes"));
}

// 1500 bytes take two pages: each data field is a 4-byte header (area, page, then 04 00) followed
// by 1024 page bytes, and block 4 starts at area 1, page 0.
TEST_F(BlockTest, WriteOf1500BytesToBlock4) {
  const Bytes data = pattern(1500, 0x11);
  g_progress.calls.clear();
  ASSERT_EQ(SetInternalMisc(h, 4, 0, data.data(), 1500, record_progress, 0xC0FFEE), 0);

  auto f = sent();
  ASSERT_EQ(f.size(), 2u);
  for (const auto& x : f) {
    EXPECT_EQ(to_hex({x.cmd, x.sub, x.sub2}), "95 00 62");
    ASSERT_EQ(x.data.size(), 1028u);
  }
  EXPECT_EQ(to_hex(Bytes(f[0].data.begin(), f[0].data.begin() + 4)), "01 00 04 00");
  EXPECT_EQ(to_hex(Bytes(f[1].data.begin(), f[1].data.begin() + 4)), "01 01 04 00");
  EXPECT_EQ(Bytes(f[0].data.begin() + 4, f[0].data.end()), Bytes(data.begin(), data.begin() + 1024));
  Bytes second(data.begin() + 1024, data.end());
  // The last page carries the 476 remaining bytes and is filled up to 1024 with 0xFF.
  second.resize(1024, 0xFF);  // 476 bytes, then 548 of 0xFF
  EXPECT_EQ(Bytes(f[1].data.begin() + 4, f[1].data.end()), second);

  // One progress call per page, with the running total capped at the length (1024, then 1500) and
  // the user value passed through unchanged.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {{0xC0FFEE, 1024}, {0xC0FFEE, 1500}};
  EXPECT_EQ(g_progress.calls, want);

  // The device received the same bytes.
  auto w = page_writes(*this);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].area, 1);
  EXPECT_EQ(w[0].page, 0);
  EXPECT_EQ(w[1].page, 1);
  EXPECT_EQ(w[1].data, second);
}

TEST_F(BlockTest, PagesChosenByBlockOffsetAndLength) {
  struct Case {
    uint32_t block, offset, length;
    int32_t rc;
    const char* requests;  // area and page of each MISC_GET, "" for none
  };
  // Each expected request is the area byte and page byte, then 00 00; "" means the call sent
  // nothing. A zero length succeeds without a request, blocks 0 and 8 are refused, and block 7
  // exists only in the scan build.
  const Case cases[] = {
      {1, 0, 2048, 0, "00 00 00 00|00 01 00 00"},
      {1, 1023, 2048, 0, "00 00 00 00|00 01 00 00"},
      {1, 1024, 1024, 0, "00 01 00 00"},
      {1, 1024, 1025, 2, ""},
      {1, 2048, 2048, 2, ""},
      {1, 2048, 1, 2, ""},
      {1, 0, 0, 0, ""},
      {2, 0, 2048, 0, "00 02 00 00|00 03 00 00"},
      {3, 0, 100, 0, "01 64 00 00"},
      {3, 1024, 1, 2, ""},
      {4, 31 * 1024, 1024, 0, "01 1F 00 00"},
      {4, 31 * 1024, 1025, 2, ""},
      {5, 31 * 1024, 2048, 0, "01 3F 00 00|01 40 00 00"},
      {5, 32 * 1024, 1, 2, ""},
      {6, 15 * 1024, 1024, 0, "01 5F 00 00"},
      {6, 16 * 1024, 1, 2, ""},
      {0, 0, 1, 2, ""},
      {8, 0, 1, 2, ""},
#if KV_SCAN_BUILD
      {7, 0, 2048, 0, "00 04 00 00|00 05 00 00"},
#else
      {7, 0, 2048, 2, ""},
#endif
  };
  // 4096 bytes cover the largest length in the table, 2048.
  Bytes buf(4096);
  for (const auto& c : cases) {
    sim->clear_log();
    EXPECT_EQ(GetInternalMisc(h, c.block, c.offset, buf.data(), c.length), c.rc)
        << "block " << c.block << " offset " << c.offset << " length " << c.length;
    std::string got;
    for (const auto& f : sent()) {
      EXPECT_EQ(to_hex({f.cmd, f.sub, f.sub2}), "D6 00 62");
      got += (got.empty() ? "" : "|") + to_hex(f.data);
    }
    EXPECT_EQ(got, c.requests) << "block " << c.block << " offset " << c.offset << " length " << c.length;
  }
  // The writing side follows the same table.
  sim->clear_log();
  // The same bounds refuse a write before anything is sent; the only frame expected is the scan
  // build's write to block 7.
  EXPECT_EQ(SetInternalMisc(h, 1, 2048, buf.data(), 16, nullptr, 0), 2);
  EXPECT_EQ(SetInternalMisc(h, 7, 0, buf.data(), 16, nullptr, 0), kScanBuild ? 0 : 2);
  EXPECT_EQ(sent().size(), kScanBuild ? 1u : 0u);
}

TEST_F(BlockTest, WrittenBlockReadsBack) {
  const Bytes data = pattern(2048, 0x40);
  ASSERT_EQ(SetInternalMisc(h, 2, 0, data.data(), 2048, nullptr, 0), 0);
  Bytes back(2048, 0);
  ASSERT_EQ(GetInternalMisc(h, 2, 0, back.data(), 2048), 0);
  EXPECT_EQ(back, data);
  // Block 2 is area 0, pages 2 and 3, right after block 1's pages 0 and 1.
  auto w = page_writes(*this);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].page, 2);
  EXPECT_EQ(w[1].page, 3);
  EXPECT_EQ(w[1].data, Bytes(data.begin() + 1024, data.end()));

  // A read of fewer bytes than a page stops after the bytes wanted.
  Bytes part(100, 0xEE);
  // Only the 60 wanted bytes are copied; byte 60 keeps its 0xEE.
  ASSERT_EQ(GetInternalMisc(h, 2, 1024, part.data(), 60), 0);
  EXPECT_EQ(Bytes(part.begin(), part.begin() + 60), Bytes(data.begin() + 1024, data.begin() + 1084));
  EXPECT_EQ(part[60], 0xEE);
}

// Block 1 ends up equal to block 7's contents, and in the scan build block 7 itself reads back
// unchanged.
TEST_F(BlockTest, MasterDefaultCopiesTheDefaultBlock) {
  ctl("block 7 fill 3C");
  ctl("block 7 hex 2000 01 02 03");
  ctl("block 1 fill 00");
  ASSERT_EQ(MasterDefault(h), 0);
  Bytes block1(2048, 0);
  ASSERT_EQ(GetInternalMisc(h, 1, 0, block1.data(), 2048), 0);
  Bytes want(2048, 0x3C);
  want[2000] = 1;
  want[2001] = 2;
  want[2002] = 3;
  EXPECT_EQ(block1, want);
#if KV_SCAN_BUILD
  Bytes block7(2048, 0);
  ASSERT_EQ(GetInternalMisc(h, 7, 0, block7.data(), 2048), 0);
  EXPECT_EQ(block7, want);
#endif
}

// A reply too short for the bytes wanted from its page is refused.
TEST_F(BlockTest, ShortPageReplyGivesBadReply) {
  ctl("block 1 fill 5A");
  // Page replies are cut to 100 bytes, too short for a 2048-byte read.
  ctl("misc-cut 100");
  Bytes buf(2048, 0xEE);
  EXPECT_EQ(GetInternalMisc(h, 1, 0, buf.data(), 2048), 8);
  EXPECT_EQ(GetLastErrorCode(h), 8);
  // The first page already fails, so nothing is copied into the buffer.
  EXPECT_EQ(buf, Bytes(2048, 0xEE));
  EXPECT_EQ(sent().size(), 1u);  // no second page after a bad one

  // 100 page bytes are enough for 100 wanted, not for 101.
  EXPECT_EQ(GetInternalMisc(h, 1, 0, buf.data(), 100), 0);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 100), Bytes(100, 0x5A));
  EXPECT_EQ(GetInternalMisc(h, 1, 0, buf.data(), 101), 8);
  ctl("misc-cut 0");
  // A cut to 0 leaves no page bytes, so even a 1-byte read is refused.
  EXPECT_EQ(GetInternalMisc(h, 1, 0, buf.data(), 1), 8);
}

TEST_F(BlockTest, RefusedPageEndsTheTransfer) {
  // The device refuses the first request with NAK code 33: the transfer stops after one frame,
  // returns 6 and makes no progress call, and the code can be read back afterwards.
  ctl("fault nak 33 times 1");
  const Bytes data = pattern(2048, 1);
  g_progress.calls.clear();
  EXPECT_EQ(SetInternalMisc(h, 1, 0, data.data(), 2048, record_progress, 1), 6);
  EXPECT_TRUE(g_progress.calls.empty());
  EXPECT_EQ(sent().size(), 1u);
  uint32_t nak = 0;
  GetLastNAKError(h, &nak);
  EXPECT_EQ(nak, 33u);
}

}  // namespace
}  // namespace devtest
