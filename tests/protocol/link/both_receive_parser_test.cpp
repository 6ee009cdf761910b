// The receive parser, fed with blocks directly.
#include "link_fixture.h"
#include "protocol/api_decode.h"

using namespace kv::proto;
using namespace kv::proto::test;

namespace {
const std::vector<uint8_t> kHtdAck = B({0x7E, 0x91, 0, 0, 0, 0, 0, 0x91, 0x7E});
const std::vector<uint8_t> kHtdNak = B({0x7E, 0x90, 0, 0, 0, 0, 0, 0x90, 0x7E});

// A device frame with the given header, data and (optionally broken) check.
std::vector<uint8_t> device_frame(FrameHead head, std::vector<uint8_t> data, bool break_check = false) {
  auto f = encode_frame(head, data);
  if (break_check) {
    // The check sits right before the closing flag (unstuffed in these tests).
    f[f.size() - 2] ^= 0x01;
  }
  return f;
}

// A frame with a CRC-16 (pad 0x10 set) over header and data.
std::vector<uint8_t> crc_frame(uint8_t pad, std::vector<uint8_t> data, bool break_crc = false) {
  std::vector<uint8_t> inner = {0x17, 0x00, 0x00, pad, 0x00, static_cast<uint8_t>(data.size())};
  inner.insert(inner.end(), data.begin(), data.end());
  uint16_t crc = crc16(inner.data(), inner.size());
  if (break_crc) crc ^= 0x0100;
  inner.push_back(static_cast<uint8_t>(crc >> 8));
  inner.push_back(static_cast<uint8_t>(crc));
  std::vector<uint8_t> w = {0x7E};
  uint8_t tmp[2];
  for (uint8_t b : inner) w.insert(w.end(), tmp, tmp + stuff_byte(b, tmp));
  w.push_back(0x7E);
  return w;
}
}  // namespace

TEST_F(DetachedSlot, FrameThenPlainBytes) {
  feed(B({0x7E, 0x0F, 0, 0, 0, 0, 0, 0x0F, 0x7E, 0x41, 0x0D}));
  EXPECT_TRUE(s.hReplyEvent->is_set());
  EXPECT_EQ(delivered(), B({0x41, 0x0D}));
  EXPECT_TRUE(sent().empty());  // pad 0: no acknowledgement
}

TEST_F(DetachedSlot, EscapesSpanBlocksAndCountInTheCheckUnescaped) {
  // 5C 02 stands for 0x06, in the check too.
  feed(B({0x7E, 0x17, 0, 0, 0x04, 0, 0x02, 0x5C}));
  feed(B({0x02, 0x41, 0x56, 0x7E}));  // 0x17^0x04^0x02^0x06^0x41 = 0x56
  EXPECT_EQ(sent(), kHtdAck);
  EXPECT_TRUE(s.hReplyEvent->is_set());
  // Outside frames an escaped byte is decode data, unescaped.
  feed(B({0x5C}));
  feed(B({0x00, 0x41}));
  EXPECT_EQ(delivered(), B({0x7E, 0x41}));
}

TEST_F(DetachedSlot, AcknowledgementOfDeviceFrames) {
  // Pad 0x04 asks for an answer: ACK when good, NAK when the check is bad.
  feed(device_frame({0x17, 0x00, 0x00, 0x04}, B({0x01, 0x02})));
  EXPECT_EQ(sent(), kHtdAck);
  s.hReplyEvent->reset();
  feed(device_frame({0x17, 0x00, 0x00, 0x04}, B({0x01, 0x02}), /*break_check=*/true));
  EXPECT_EQ(sent(), kHtdNak);
  EXPECT_FALSE(s.hReplyEvent->is_set());  // a bad frame never reaches the search
  // A bad frame without pad 0x04: the scan build answers it too.
  feed(B({0x7E}));  // close the frame the bad one's closing flag opened
  sent();
  feed(device_frame({0x17, 0x00, 0x00, 0x00}, B({0x01}), true));
#if KV_SCAN_BUILD
  EXPECT_EQ(sent(), kHtdNak);
#else
  EXPECT_TRUE(sent().empty());
#endif
}

TEST_F(DetachedSlot, Crc16FramesInTheToolBuildXorInTheScanBuild) {
  feed(crc_frame(0x14, B({0x41, 0x42})));
#if KV_SCAN_BUILD
  // Read as XOR, a CRC frame's check fails.
  EXPECT_EQ(sent(), kHtdNak);
  EXPECT_FALSE(s.hReplyEvent->is_set());
  feed(B({0x7E}));
  sent();
  // The same pad with an XOR check is good in the scan build.
  feed(device_frame({0x17, 0x00, 0x00, 0x14}, B({0x41, 0x42})));
  EXPECT_EQ(sent(), kHtdAck);
  EXPECT_TRUE(s.hReplyEvent->is_set());
#else
  EXPECT_EQ(sent(), kHtdAck);
  EXPECT_TRUE(s.hReplyEvent->is_set());
  s.hReplyEvent->reset();
  feed(crc_frame(0x14, B({0x41, 0x42}), /*break_crc=*/true));
  EXPECT_EQ(sent(), kHtdNak);
  EXPECT_FALSE(s.hReplyEvent->is_set());
#endif
}

TEST_F(DetachedSlot, ShortFrameIsBadAndItsClosingFlagOpensTheNext) {
  feed(B({0x7E, 0x0F, 0x00, 0x04, 0x00, 0x7E}));
#if KV_SCAN_BUILD
  EXPECT_EQ(sent(), kHtdNak);
#else
  EXPECT_TRUE(sent().empty());  // its pad byte is never read
#endif
  EXPECT_FALSE(s.hReplyEvent->is_set());
  // The closing flag opened a frame: these bytes complete it.
  feed(B({0x0F, 0, 0, 0, 0, 0, 0x0F, 0x7E}));
  EXPECT_TRUE(s.hReplyEvent->is_set());
  EXPECT_TRUE(delivered().empty());
}

TEST_F(DetachedSlot, DecodeDataFrameIsDeliveredWhole) {
  feed(B({0x7E, 0x14, 0x00, 0x00, 0x00, 0x00, 0x02, 0x41, 0x42, 0x5C, 0x03, 0x7E}));
  EXPECT_EQ(delivered(), B({0x7E, 0x14, 0x00, 0x00, 0x00, 0x00, 0x02, 0x41, 0x42, 0x15, 0x7E}));
  EXPECT_FALSE(s.hReplyEvent->is_set());
}

TEST_F(DetachedSlot, PlainBytesWaitWhileAFrameIsOpen) {
  feed(B({0x31, 0x32, 0x7E, 0x14, 0x00, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_TRUE(delivered().empty());
  feed(B({0x33, 0x26, 0x7E}));  // 0x14 ^ 0x01 ^ 0x33 = 0x26
  EXPECT_EQ(delivered(), B({0x31, 0x32, 0x7E, 0x14, 0x00, 0x00, 0x00, 0x00, 0x01, 0x33, 0x26, 0x7E}));
}

TEST_F(DetachedSlot, NakDataBytesAreDeliveredAndTheNakStillAnswers) {
  feed(device_frame({0x0E, 0x00, 0x21, 0x00}, B({0x41})));
  EXPECT_TRUE(s.hReplyEvent->is_set());
  EXPECT_EQ(delivered(), B({0x41}));
}

TEST_F(DetachedSlot, BatchModeStreamsRecords) {
  s.dwTranMode = 1;
  feed(B({0x7E, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03, 0x7E, 0x31, 0x32}));
  EXPECT_EQ(s.dwTranState.load(), 2u);
  EXPECT_TRUE(s.hReplyEvent->is_set());
  EXPECT_EQ(delivered(), B({0x31, 0x32}));
  // An ACK block is parsed normally even in batch mode.
  s.hReplyEvent->reset();
  feed(B({0x7E, 0x0F, 0, 0, 0, 0, 0, 0x0F, 0x7E}));
  EXPECT_TRUE(s.hReplyEvent->is_set());
  EXPECT_TRUE(delivered().empty());
  // The end frame ends batch mode; the bytes around it are records.
  feed(B({0x33, 0x7E, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 0x7E, 0x34}));
  EXPECT_EQ(s.dwTranMode.load(), 0u);
  EXPECT_EQ(delivered(), B({0x33, 0x34}));
}

// An upload as the reads cut it, into two or three blocks at every place:
// the head and end frames are recognised wherever they are cut, the bytes
// before the head (the scanner's last decode) are no records, and records
// that only begin like a frame, also at a cut, are delivered in their place.
TEST_F(DetachedSlot, BatchFramesCutAnywhereAreRecognisedAndTheRecordsDeliveredExactly) {
  const std::vector<uint8_t> before = B({0x39, 0x0D});
  const std::vector<uint8_t> head = B({0x7E, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03, 0x7E});
  const std::vector<uint8_t> records = B({0x31, 0x7E, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x03, 0x7E, 0x7E,
                                          0x7E, 0x01, 0x02, 0x00, 0x32, 0x7E, 0x01, 0x02, 0x7E});
  const std::vector<uint8_t> end = B({0x7E, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 0x7E});
  std::vector<uint8_t> stream = before;
  for (const auto* part : {&head, &records, &end}) stream.insert(stream.end(), part->begin(), part->end());
  feed_batch_cut_everywhere(stream, [&] {
    EXPECT_EQ(s.dwTranState.load(), 2u);
    EXPECT_EQ(s.dwTranMode.load(), 0u) << "the end frame ended batch mode";
    EXPECT_EQ(delivered(), records);
  });
}

// Whether a batch frame counts depends on where it stands. Before the
// upload's own head frame, an end frame is an earlier upload's: it ends
// nothing, and what surrounds it is no record. After it, a head frame is
// records, whole or cut by the reads, and so are bytes held back as its start.
TEST_F(DetachedSlot, HeadFramesAfterTheUploadsOwnAreRecordsAndAnEndFrameBeforeItEndsNothing) {
  const std::vector<uint8_t> head = B({0x7E, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03, 0x7E});
  const std::vector<uint8_t> end = B({0x7E, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 0x7E});
  std::vector<uint8_t> records = head;
  for (uint8_t b : {0x31, 0x7E, 0x01, 0x02, 0x00, 0x00}) records.push_back(b);  // only begins like a head
  records.insert(records.end(), head.begin(), head.end());
  records.push_back(0x32);
  std::vector<uint8_t> stream = B({0x38});
  const std::vector<uint8_t>* parts[] = {&end, &head, &records, &end};
  for (const auto* part : parts) stream.insert(stream.end(), part->begin(), part->end());
  stream.insert(stream.begin() + 10, 0x39);  // between the earlier end frame and the upload's head
  feed_batch_cut_everywhere(stream, [&] {
    EXPECT_NE(s.dwTranState.load(), 0u) << "the upload's head frame came";
    EXPECT_EQ(s.dwTranMode.load(), 0u) << "its own end frame ended batch mode";
    EXPECT_EQ(delivered(), records);
  });
}

// An upload that comes while no start waits for it (the answer to one that
// gave up) is passed over from its head frame to its end frame, wherever the
// reads cut them; inside it only the end frame counts, also after records
// that end in a head frame's first bytes. The decodes around it are the
// caller's.
TEST_F(DetachedSlot, AnUploadNoStartWaitsForIsPassedOverAndTheDecodesAroundItDelivered) {
  const std::vector<uint8_t> head = B({0x7E, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x03, 0x7E});
  const std::vector<uint8_t> end = B({0x7E, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 0x7E});
  std::vector<uint8_t> stream = B({0x39, 0x0D});
  stream.insert(stream.end(), head.begin(), head.end());
  for (uint8_t b : {0x31, 0x5C, 0x7E, 0x14, 0x00, 0x00, 0x00}) stream.push_back(b);
  stream.insert(stream.end(), head.begin(), head.end() - 1);  // a record ends in 8 bytes of a head frame
  stream.insert(stream.end(), end.begin(), end.end());
  for (uint8_t b : {0x41, 0x0D}) stream.push_back(b);
  feed_batch_cut_everywhere(
      stream,
      [&] {
        EXPECT_FALSE(s.batchDrain) << "its end frame ended it";
        EXPECT_EQ(s.dwTranState.load(), 0u);
        EXPECT_EQ(delivered(), B({0x39, 0x0D, 0x41, 0x0D}));
      },
      false);
  // The same upload when a start waited as its head frame's first bytes
  // came, and gave up before the rest: those bytes are held, and the rest
  // completes the head frame in ordinary input.
  std::vector<uint8_t> late(stream.begin() + 2, stream.end());
  for (size_t cut = 1; cut < head.size(); ++cut) {
    SCOPED_TRACE("the start gave up after " + std::to_string(cut) + " bytes of the head frame");
    set_up_detached_slot();
    s.dwTranMode = 1;
    feed(std::vector<uint8_t>(late.begin(), late.begin() + static_cast<long>(cut)));
    s.dwTranMode = 0;
    feed(std::vector<uint8_t>(late.begin() + static_cast<long>(cut), late.end()));
    EXPECT_FALSE(s.batchDrain);
    EXPECT_EQ(delivered(), B({0x41, 0x0D}));
    if (HasFailure()) return;
  }
}

// The decode buffer as GetDecodeData reads it. Records written among the
// caller's bytes are passed over and not counted; a writer that reaches the
// reader overwrites its oldest byte, record or not, and the reader goes on
// from the next. Upper-case letters stand for records.
TEST_F(DetachedSlot, GetDecodeDataPassesOverRecordsAndALapTakesTheOldest) {
  struct Case {
    const char* what;
    uint32_t size;
    std::string writes, taken;
  };
  const Case cases[] = {
      {"records among bytes", 64, "abRRRcdRR", "abcd"},
      {"records only, then a byte", 64, "RRRRa", "a"},
      {"records over the oldest bytes", 8, "abcdefRRR", "bcdef"},
      {"a byte over the oldest byte among records", 8, "abRRRRRRc", "bc"},
      {"records over the only byte", 4, "aRRRRRR", ""},
      {"bytes over bytes", 8, "0123456789", "23456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_up_detached_slot();
    s.pDecodeBuf = std::make_unique<uint8_t[]>(c.size);
    s.dwDecodeSize = c.size;
    {
      std::lock_guard<std::mutex> rx(s.csRx);
      for (char ch : c.writes) DeliverDecodeByte(s, static_cast<uint8_t>(ch), ch >= 'A' && ch <= 'Z');
    }
    EXPECT_EQ(QueryDecodeDataLength(s.handle()), static_cast<int32_t>(c.taken.size()));
    // In two reads: the second goes on where the first stopped.
    uint8_t buf[64] = {};
    const int32_t first = GetDecodeData(s.handle(), buf, 1, 0, 0);
    const int32_t second = GetDecodeData(s.handle(), buf + std::max(first, 0), sizeof buf - 1, 0, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(std::max(first, 0) + std::max(second, 0))),
              c.taken);
    EXPECT_EQ(QueryDecodeDataLength(s.handle()), 0);
    // The next byte is the next one taken.
    {
      std::lock_guard<std::mutex> rx(s.csRx);
      DeliverDecodeByte(s, 'z', false);
    }
    EXPECT_EQ(GetDecodeData(s.handle(), buf, sizeof buf, 0, 0), 1);
    EXPECT_EQ(buf[0], 'z');
    if (HasFailure()) return;
  }
}

TEST_F(DetachedSlot, TunnelModeBypassesTheParserAndKeepsTheLast4095Bytes) {
  EXPECT_EQ(ReadTunnelByte(s, 0), -1);  // tunnel off
  SetTunnelMode(s, 1);
  std::vector<uint8_t> block(4097);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
  feed(block);
  EXPECT_FALSE(s.hReplyEvent->is_set());
  EXPECT_TRUE(delivered().empty());
  std::vector<int> got;
  for (int b; (b = ReadTunnelByte(s, 0)) >= 0;) got.push_back(b);
  ASSERT_EQ(got.size(), 4095u);
  EXPECT_EQ(got.front(), 2);  // bytes 0 and 1 were overwritten
  EXPECT_EQ(got.back(), static_cast<int>(4096 & 0xFF));
  SetTunnelMode(s, 0);
}

TEST_F(DetachedSlot, CellRingOverrunLosesOnlyOldCells) {
  // More plain bytes than the ring holds, in one block, while a frame stays
  // open: the oldest undelivered cells are lost, nothing crashes.
  std::vector<uint8_t> block(10000, 0x41);
  block.push_back(0x7E);  // opens a frame; delivery waits
  feed(block);
  EXPECT_TRUE(delivered().empty());
  feed(B({0x0F, 0, 0, 0, 0, 0, 0x0F, 0x7E}));
  auto d = delivered();
  EXPECT_LT(d.size(), 8192u);
  EXPECT_GT(d.size(), 8000u);
}

TEST_F(DetachedSlot, AReadLongerThanTheCellRingLosesNoPlainByte) {
  // A reader that fell behind takes everything the port holds in one read;
  // the reader thread hands it on so that every plain byte is delivered.
  std::vector<uint8_t> block(30000);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>('0' + i % 43);
  HandReceivedBlock(s, block.data(), block.size());
  EXPECT_EQ(delivered(), block);
  // Frames still close across the pieces: a decode-data frame after the bytes.
  std::vector<uint8_t> more(5000, 0x41);
  const std::vector<uint8_t> frame = B({0x7E, 0x14, 0x00, 0x00, 0x00, 0x00, 0x02, 0x41, 0x42, 0x5C, 0x03, 0x7E});
  more.insert(more.begin() + 4090, frame.begin(), frame.end());
  HandReceivedBlock(s, more.data(), more.size());
  std::vector<uint8_t> want(more);
  want.erase(want.begin() + 4090 + 9, want.begin() + 4090 + 11);  // 5C 03 arrives as 15
  want.insert(want.begin() + 4090 + 9, 0x15);
  EXPECT_EQ(delivered(), want);
}
