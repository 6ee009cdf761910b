// The simulator's own frame code against frames known by heart.
#include <gtest/gtest.h>

#include <string>

#include "sim_process.h"
#include "wire/frame_reader.h"
#include "wire/wire_codec.h"

using kv::test::hex;
using kv::test::to_hex;
using kvsim::wire::Frame;
using kvsim::wire::FrameReader;
using kvsim::wire::ReadItem;

namespace {

// Each row pairs a decoded frame with its exact stuffed wire form, so one table checks both
// directions. In the rows the check is the XOR of the six header bytes (cmd, sub, sub2, pad,
// two-byte length) and the data; for the model query, D6^01^04^01 = D2.
struct KnownFrame {
  const char* what;
  Frame frame;
  const char* wire;
};

// Special bytes go out as 5C plus their place in the list 7E, 5C, 06, 15, 11, 13, so 7E becomes 5C
// 00 and 13 becomes 5C 05. The check is stuffed too: for decode data, 14^02^41^42 = 15, sent as 5C
// 03.
const KnownFrame kKnown[] = {
    {"Get ID for the model", {0xD6, 0x00, 0x01, 0x00, {0x00, 0x01, 0x00, 0x00}}, "7E D6 00 01 00 00 04 00 01 00 00 D2 7E"},
    {"HTD_ACK", {0x91, 0x00, 0x00, 0x00, {}}, "7E 91 00 00 00 00 00 91 7E"},
    {"DTH_ACK", {0x0F, 0x00, 0x00, 0x00, {}}, "7E 0F 00 00 00 00 00 0F 7E"},
    {"DTH_NAK code 0", {0x0E, 0x00, 0x00, 0x00, {}}, "7E 0E 00 00 00 00 00 0E 7E"},
    {"DTH_NAK code 0x21", {0x0E, 0x00, 0x21, 0x00, {}}, "7E 0E 00 21 00 00 00 2F 7E"},
    {"batch head", {0x01, 0x02, 0x00, 0x00, {}}, "7E 01 02 00 00 00 00 03 7E"},
    {"batch end", {0x01, 0x02, 0x01, 0x00, {}}, "7E 01 02 01 00 00 00 02 7E"},
    {"data byte 7E", {0x80, 0x00, 0x00, 0x00, {0x7E}}, "7E 80 00 00 00 00 01 5C 00 FF 7E"},
    {"check byte 11", {0x80, 0x00, 0x00, 0x00, {0x90}}, "7E 80 00 00 00 00 01 90 5C 04 7E"},
    {"check byte 15 of decode data", {0x14, 0x00, 0x00, 0x00, {0x41, 0x42}}, "7E 14 00 00 00 00 02 41 42 5C 03 7E"},
    {"every special byte in the data (and the length 06)",
     {0x80, 0x01, 0x00, 0x00, {0x7E, 0x5C, 0x06, 0x15, 0x11, 0x13}},
     "7E 80 01 00 00 00 5C 02 5C 00 5C 01 5C 02 5C 03 5C 04 5C 05 B4 7E"},
    {"header bytes stuffed", {0x11, 0x13, 0x06, 0x00, {}}, "7E 5C 04 5C 05 5C 02 00 00 00 04 7E"},
    // CRC-16 of D6 00 01 14 00 00 is computed by hand below; the encoder must
    // put two check bytes, high first.
};

}  // namespace

// The output must match byte for byte, so the escape codes, the length field and the check byte
// are all pinned.
TEST(SimCodec, EncodesKnownFrames) {
  for (const auto& k : kKnown) {
    EXPECT_EQ(to_hex(kvsim::wire::encode(k.frame)), k.wire) << k.what;
  }
}

// A fresh reader per pass, fed the whole wire once and one byte per feed once. State kept between
// feeds, such as an open frame or a pending 5C, must give the same single item.
TEST(SimCodec, ReaderDecodesKnownFramesWholeAndByteByByte) {
  for (const auto& k : kKnown) {
    const auto wire = hex(k.wire);
    for (bool bytewise : {false, true}) {
      FrameReader reader;
      std::vector<ReadItem> items;
      if (bytewise) {
        for (uint8_t b : wire) reader.feed(&b, 1, items);
      } else {
        reader.feed(wire.data(), wire.size(), items);
      }
      ASSERT_EQ(items.size(), 1u) << k.what;
      EXPECT_EQ(items[0].kind, ReadItem::Kind::Frame) << k.what;
      EXPECT_EQ(to_hex(items[0].wire), k.wire) << k.what;
      EXPECT_TRUE(items[0].frame.same_command(k.frame.cmd, k.frame.sub, k.frame.sub2)) << k.what;
      EXPECT_EQ(items[0].frame.pad, k.frame.pad) << k.what;
      EXPECT_EQ(to_hex(items[0].frame.data), to_hex(k.frame.data)) << k.what;
    }
  }
}

// "123456789" with 0x31C3 is the CRC-16/XMODEM check value, which fixes the polynomial, the start
// value and the bit order.
TEST(SimCodec, Crc16) {
  const std::string s = "123456789";
  EXPECT_EQ(kvsim::wire::crc16(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0x31C3);
  // A device frame with pad 0x14 carries the CRC of its six header bytes and data, high byte first.
  Frame f{0x14, 0x00, 0x00, 0x14, {0x31, 0x32}};
  // The expected wire is built by hand rather than taken from encode. Each CRC byte is stuffed as
  // well, since either half can equal a special byte.
  const auto body = kvsim::wire::frame_body(f);
  const uint16_t crc = kvsim::wire::crc16(body.data(), body.size());
  std::vector<uint8_t> expect = {0x7E};
  for (uint8_t b : body) kvsim::wire::put_stuffed(expect, b);
  kvsim::wire::put_stuffed(expect, static_cast<uint8_t>(crc >> 8));
  kvsim::wire::put_stuffed(expect, static_cast<uint8_t>(crc & 0xFF));
  expect.push_back(0x7E);
  const auto wire = kvsim::wire::encode(f);
  EXPECT_EQ(to_hex(wire), to_hex(expect));
  // The reader must also accept the two-byte CRC form that pad 0x14 selects, not only the one-byte
  // XOR form.
  FrameReader reader;
  std::vector<ReadItem> items;
  reader.feed(wire.data(), wire.size(), items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, ReadItem::Kind::Frame);
  // A spoiled CRC is caught.
  const auto bad = kvsim::wire::encode(f, {true});
  // The same reader is reused after a good frame, so it must begin again at the next opening flag.
  // The items are cleared so index 0 is the new result.
  items.clear();
  reader.feed(bad.data(), bad.size(), items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, ReadItem::Kind::BadFrame);
}

TEST(SimCodec, ReaderSeparatesLooseBytesAndRejectsBadFrames) {
  struct Case {
    const char* what;
    const char* input;
    std::vector<std::pair<ReadItem::Kind, const char*>> expect;
  };
  using K = ReadItem::Kind;
  // A bad frame's wire ends before its closing flag when that flag is reused to open the next
  // frame. Bytes outside any frame come out grouped as one Bytes item.
  const Case cases[] = {
      {"wake-up byte, then a frame", "99 7E 91 00 00 00 00 00 91 7E",
       {{K::Bytes, "99"}, {K::Frame, "7E 91 00 00 00 00 00 91 7E"}}},
      {"frame, then plain bytes", "7E 0F 00 00 00 00 00 0F 7E 41 0D",
       {{K::Frame, "7E 0F 00 00 00 00 00 0F 7E"}, {K::Bytes, "41 0D"}}},
      {"wrong check", "7E 91 00 00 00 00 00 92 7E", {{K::BadFrame, "7E 91 00 00 00 00 00 92 7E"}}},
      {"length says 2, one data byte", "7E 80 00 00 00 00 02 41 C3 7E", {{K::BadFrame, "7E 80 00 00 00 00 02 41 C3 7E"}}},
      {"five bytes: bad, and its closing flag opens the next frame", "7E 01 02 03 04 05 7E 0F 00 00 00 00 00 0F 7E",
       {{K::BadFrame, "7E 01 02 03 04 05"}, {K::Frame, "7E 0F 00 00 00 00 00 0F 7E"}}},
      {"two frames back to back", "7E 0F 00 00 00 00 00 0F 7E 7E 91 00 00 00 00 00 91 7E",
       {{K::Frame, "7E 0F 00 00 00 00 00 0F 7E"}, {K::Frame, "7E 91 00 00 00 00 00 91 7E"}}},
  };
  for (const auto& c : cases) {
    FrameReader reader;
    std::vector<ReadItem> items;
    const auto in = hex(c.input);
    reader.feed(in.data(), in.size(), items);
    ASSERT_EQ(items.size(), c.expect.size()) << c.what;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].kind, c.expect[i].first) << c.what << " item " << i;
      EXPECT_EQ(to_hex(items[i].wire), c.expect[i].second) << c.what << " item " << i;
    }
  }
}

TEST(SimCodec, EscapeSplitAcrossReads) {
  // 5C at the end of one read escapes the first byte of the next.
  FrameReader reader;
  std::vector<ReadItem> items;
  const auto a = hex("7E 80 00 00 00 00 01 5C");
  const auto b = hex("00 FF 7E");
  reader.feed(a.data(), a.size(), items);
  EXPECT_TRUE(items.empty());
  // The reader is still inside the frame and holds the escape, so the 00 at the head of the next
  // feed decodes as 7E.
  EXPECT_TRUE(reader.in_frame());
  reader.feed(b.data(), b.size(), items);
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].kind, ReadItem::Kind::Frame);
  // The check FF is 80^01^7E, taken over the unstuffed data byte.
  EXPECT_EQ(to_hex(items[0].frame.data), "7E");
}
