// The frame codec and the two command tables.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "protocol/frame_codec.h"

using namespace kv::proto;

namespace {
// Turns a list of ints into bytes, keeping only each value's low eight bits, so the expected
// frames can be written as plain hex lists.
std::vector<uint8_t> bytes(std::initializer_list<int> l) {
  std::vector<uint8_t> v;
  for (int b : l) v.push_back(static_cast<uint8_t>(b));
  return v;
}
}  // namespace

TEST(FrameCodec, GetIdEncodesAsOnTheWire) {
  const CommandRow* row = find_row(kToolCommandTable, kCommandTableRows, "Get ID");
  ASSERT_NE(row, nullptr);
  // The wire order is flag, the four head bytes, a two-byte length high byte first (00 04), the
  // data, one check byte, and a closing flag. The check is the XOR of head, length and data:
  // D6^01^04^01 = D2.
  EXPECT_EQ(encode_frame(row->head, bytes({0x00, 0x01, 0x00, 0x00})),
            bytes({0x7E, 0xD6, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0xD2, 0x7E}));
  const CommandRow* ack = find_row(kToolCommandTable, kCommandTableRows, "HTD_ACK");
  // With no data, the length is 00 00 and the check is just the head's XOR, 0x91.
  EXPECT_EQ(encode_frame(ack->head, {}), bytes({0x7E, 0x91, 0, 0, 0, 0, 0, 0x91, 0x7E}));
}

TEST(FrameCodec, SpecialBytesAreStuffedEverywhereBetweenTheFlags) {
  // A data byte 0x7E goes out as 5C 00.
  EXPECT_EQ(encode_frame({0x80, 0x02, 0x00, 0x00}, bytes({0x7E})),
            bytes({0x7E, 0x80, 0x02, 0x00, 0x00, 0x00, 0x01, 0x5C, 0x00, 0xFD, 0x7E}));
  // A check byte 0x11 (0x80 ^ 0x01 ^ 0x01 ^ 0x91) goes out as 5C 04.
  auto f = encode_frame({0x80, 0x01, 0x00, 0x00}, bytes({0x91}));
  // The check is computed on the unstuffed bytes and is stuffed afterwards like any other byte.
  EXPECT_EQ(f, bytes({0x7E, 0x80, 0x01, 0x00, 0x00, 0x00, 0x01, 0x91, 0x5C, 0x04, 0x7E}));
  // Header bytes are stuffed too (length 0x13 -> 5C 05), and every code maps back.
  auto g = encode_frame({0x06, 0x15, 0x11, 0x5C}, std::vector<uint8_t>(0x13, 0x00));
  // Only the first 13 bytes are compared: the flag, four stuffed head bytes, the length 00 13 with
  // 0x13 stuffed, and the first data byte.
  EXPECT_EQ(std::vector<uint8_t>(g.begin(), g.begin() + 13),
            bytes({0x7E, 0x5C, 0x02, 0x5C, 0x03, 0x5C, 0x04, 0x5C, 0x01, 0x00, 0x5C, 0x05, 0x00}));
  // An escape code is the byte's index in this list, so 0x7E goes out as 5C 00 and 0x13 as 5C 05.
  const uint8_t special[6] = {0x7E, 0x5C, 0x06, 0x15, 0x11, 0x13};
  for (uint8_t code = 0; code < 6; ++code) {
    EXPECT_EQ(escape_code(special[code]), code);
    EXPECT_EQ(unescape_code(code), special[code]);
  }
  // Codes beyond the six, and bytes that are not special, map to themselves in both directions.
  EXPECT_EQ(unescape_code(6), 6);
  EXPECT_EQ(unescape_code(0x41), 0x41);
  EXPECT_FALSE(needs_escape(0x00));
  EXPECT_EQ(escape_code(0x41), 0x41);
}

TEST(FrameCodec, Crc16IsTheXmodemVariant) {
  const char* s = "123456789";
  // 0x31C3 is the standard check value of this CRC over "123456789". An empty input gives the
  // initial value 0.
  EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(s), std::strlen(s)), 0x31C3);
  EXPECT_EQ(crc16(nullptr, 0), 0);
}

TEST(FrameCodec, DecodeRoundTripsAndChecks) {
  std::vector<uint8_t> data;
  // Every byte value from 0 to 255 is present, so each special byte is stuffed and must be
  // restored on decode.
  for (int i = 0; i < 256; ++i) data.push_back(static_cast<uint8_t>(i));
  auto wire = encode_frame({0x17, 0x00, 0x01, 0x00}, data);
  auto d = decode_frame(wire.data(), wire.size());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->check_ok);
  EXPECT_EQ(d->head, (FrameHead{0x17, 0x00, 0x01, 0x00}));
  EXPECT_EQ(d->length, 256);
  EXPECT_EQ(d->data, data);

  // The frame still decodes after the flip; only check_ok reports the mismatch.
  wire[wire.size() - 2] ^= 0x01;  // corrupt the check
  d = decode_frame(wire.data(), wire.size());
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->check_ok);

  // A device frame with pad 0x10 carries a CRC-16, high byte first.
  std::vector<uint8_t> inner = {0x14, 0x00, 0x00, 0x10, 0x00, 0x02, 0x41, 0x42};
  // The CRC covers head, length and data. A fourth head byte of 0x10 makes the decoder expect two
  // check bytes instead of one.
  uint16_t crc = crc16(inner.data(), inner.size());
  std::vector<uint8_t> w = {0x7E};
  for (uint8_t b : inner) w.push_back(b);
  uint8_t tmp[2];
  for (uint8_t b : {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)})
    w.insert(w.end(), tmp, tmp + stuff_byte(b, tmp));
  w.push_back(0x7E);
  d = decode_frame(w.data(), w.size());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->check_ok);
  EXPECT_EQ(d->data, bytes({0x41, 0x42}));
  // With honour_crc off, the two CRC bytes are read as data plus an XOR check, so the check fails.
  d = decode_frame(w.data(), w.size(), /*honour_crc=*/false);  // read as XOR it fails
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->check_ok);

  // Not frames at all.
  auto short_frame = bytes({0x7E, 0x0F, 0x00, 0x00, 0x00, 0x7E});
  // Four head bytes and no length field are too short to be a frame.
  EXPECT_FALSE(decode_frame(short_frame.data(), short_frame.size()));
  auto no_flag = bytes({0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x7E});
  // A buffer that does not open with the 0x7E flag is rejected, even though it ends with one.
  EXPECT_FALSE(decode_frame(no_flag.data(), no_flag.size()));
}

TEST(FrameCodec, EncodeRefusesTooSmallBuffer) {
  uint8_t out[12];
  const uint8_t data[4] = {0, 1, 0, 0};
  // The Get ID frame needs 13 bytes, so a 12-byte buffer makes encode_frame return 0 rather than
  // write a partial frame.
  EXPECT_EQ(encode_frame({0xD6, 0x00, 0x01, 0x00}, 4, data, 4, out, sizeof out), 0u);
  uint8_t big[max_frame_size(4)];
  EXPECT_EQ(encode_frame({0xD6, 0x00, 0x01, 0x00}, 4, data, 4, big, sizeof big), 13u);
  // The header may announce a length that is not sent.
  EXPECT_EQ(encode_frame({0x80, 0x02, 0x00, 0x00}, 1, nullptr, 0, big, sizeof big), 9u);
  EXPECT_EQ(big[6], 0x01);
}

TEST(CommandTables, BothHave97RowsSharingTheFirst73) {
  for (const CommandRow* t : {kToolCommandTable, kScanCommandTable})
    for (size_t i = 0; i < kCommandTableRows; ++i) ASSERT_NE(t[i].name, nullptr) << i;
  // Rows 0 through 72 are identical in name, head and length in both tables. Index 72 is the last
  // shared row.
  for (size_t i = 0; i <= 72; ++i) {
    EXPECT_STREQ(kToolCommandTable[i].name, kScanCommandTable[i].name) << i;
    EXPECT_EQ(kToolCommandTable[i].head, kScanCommandTable[i].head) << i;
    EXPECT_EQ(kToolCommandTable[i].length, kScanCommandTable[i].length) << i;
  }
  EXPECT_STREQ(kToolCommandTable[72].name, "BEEP");
  EXPECT_EQ(kToolCommandTable[72].length, 40);
}

TEST(CommandTables, BuildDifferences) {
  const CommandRow& buz = kScanCommandTable[73];
  EXPECT_STREQ(buz.name, "BUZ_VOLUME");
  EXPECT_EQ(buz.head, (FrameHead{0x80, 0x01, 0x03, 0x00}));
  EXPECT_EQ(buz.length, 1);
  EXPECT_STREQ(kScanCommandTable[74].name, "SET_DATETIME");
  EXPECT_STREQ(kScanCommandTable[93].name, "CAP_GET_REPLY");
  EXPECT_EQ(kScanCommandTable[93].length, 16);
  EXPECT_STREQ(kScanCommandTable[96].name, "SYS_SET_DOWNLOAD_FLAG");

  const char* pak[4] = {"PAK_ENTER_EXIT_IM", "PAK_CAPTURE_IMAGE_READY", "PAK_GET_CAPTURE_IMAGE",
                        "PAK_IMAGE_OUTPUT_DATA"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(kToolCommandTable[93 + i].name, pak[i]);
    EXPECT_EQ(find_row(kScanCommandTable, kCommandTableRows, pak[i]), nullptr);
  }
  EXPECT_EQ(kToolCommandTable[94].head, (FrameHead{0x0F, 0x1A, 0x00, 0x00}));
  EXPECT_EQ(find_row(kToolCommandTable, kCommandTableRows, "BUZ_VOLUME"), nullptr);

  // Apart from the build-specific rows, both tables hold the same rows in the same order.
  std::set<std::string> scan_only = {"BUZ_VOLUME", "SET_DATETIME", "CAP_GET", "CAP_GET_REPLY"};
  std::vector<std::string> a, b;
  for (size_t i = 0; i < kCommandTableRows; ++i) {
    // Dropping the PAK_ rows from the tool table and the four scan-only names from the scan table
    // must leave the same name sequence.
    if (std::string(kToolCommandTable[i].name).rfind("PAK_", 0) != 0) a.push_back(kToolCommandTable[i].name);
    if (!scan_only.count(kScanCommandTable[i].name)) b.push_back(kScanCommandTable[i].name);
  }
  EXPECT_EQ(a, b);
}

TEST(CommandTables, RowsSharingCommandBytes) {
  // Rows with equal bytes differ only in name; the first by name wins a lookup.
  auto* a = find_row(kToolCommandTable, kCommandTableRows, "STATUS_GET");
  auto* b = find_row(kToolCommandTable, kCommandTableRows, "LED_STATUS_GET");
  EXPECT_EQ(a->head, b->head);
  auto* h = find_row(kToolCommandTable, kCommandTableRows, "HOSTLINK_CMD");
  // Looking up a missing name returns nullptr rather than a nearby row.
  EXPECT_EQ(h->head, (FrameHead{0x80, 0x05, 0x00, 0x00}));
  EXPECT_EQ(find_row(kToolCommandTable, kCommandTableRows, "NO_SUCH_ROW"), nullptr);
}
