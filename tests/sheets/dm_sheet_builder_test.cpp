// The Data Matrix sheet builder: every slot of a payload becomes a picture
// that decodes to the slot's bytes; a slot that cannot be encoded gives no sheet.
#include <gtest/gtest.h>

#include <random>

#include "sheet_test_support.h"
#include "sheets/bitmap_pages.h"
#include "sheets/dm_sheet.h"

using namespace kv::sheet;
using namespace kv::test::sheets;

namespace {

// A slot as the payload flow lays it out: marker, lengths, sequence, device header, stream bytes.
Bytes slot_bytes(int index, int count, const Bytes& stream) {
  Bytes s = bytes_of("~~vrohlan~~");
  // Bytes 3 and 4 are a big-endian length, left at zero here and filled in once the rest of the
  // inner part has been appended.
  Bytes inner = {0x69, 0x21, 0x42, 0, 0};
  // A one-slot payload gets a single zero byte. Otherwise the 1-based slot index, the slot count
  // and 16 filler bytes 0xA0 to 0xAF follow.
  if (count == 1) {
    inner.push_back(0);
  } else {
    inner.push_back(static_cast<uint8_t>(index + 1));
    inner.push_back(static_cast<uint8_t>(count));
    for (int i = 0; i < 16; ++i) inner.push_back(static_cast<uint8_t>(0xA0 + i));
  }
  inner = inner + Bytes{9, 2, 1, 2} + bytes_of("HID-1") + Bytes{0} + stream;
  // The inner length leaves out the five lead bytes. Four slots with a 200-byte stream give 5 + 18
  // + 4 + 5 + 1 + 200 = 233 bytes, so 228 is stored as 0x00, 0xE4.
  const int inner_len = static_cast<int>(inner.size()) - 5;
  inner[3] = static_cast<uint8_t>(inner_len >> 8);
  inner[4] = static_cast<uint8_t>(inner_len);
  const int outer = inner_len + 5;
  // The outer length counts the whole inner part, with bit 0x80 set on its high byte, so 233 is
  // written as 0x80, 0xE9.
  s.push_back(static_cast<uint8_t>(0x80 | outer >> 8));
  s.push_back(static_cast<uint8_t>(outer));
  return s + inner;
}

struct Captured {
  int calls = 0;
  std::vector<Bytes> records;
  std::string path, line1, line2;
};
// The writer signature has no context argument, so capture_writer keeps what it saw here, and
// SetUp clears it before each test.
Captured g_captured;

int capture_writer(const SheetPictures& pictures, const char* path, const char* line1, const char* line2) {
  ++g_captured.calls;
  g_captured.path = path;
  g_captured.line1 = line1;
  g_captured.line2 = line2;
  // Records lie back to back, and each one's total gives the offset of the next. A record that
  // does not parse ends the walk, so records can end up shorter than pictures.count.
  size_t at = 0;
  for (int i = 0; i < pictures.count; ++i) {
    BitmapRecordView v;
    if (!read_bitmap_record(pictures.records + at, pictures.bytes - at, &v)) break;
    g_captured.records.emplace_back(pictures.records + at, pictures.records + at + v.total);
    at += v.total;
  }
  return 1;
}

class DataMatrixSheet : public GeneratorTest {
 protected:
  void SetUp() override { g_captured = Captured{}; }
  ScratchDir dir_;
};

}  // namespace

TEST_F(DataMatrixSheet, EverySlotPictureDecodesToItsBytes) {
  std::mt19937 rng(99);
  std::vector<Bytes> slots;
  for (int i = 0; i < 4; ++i) {
    Bytes stream;
    // Slot 0 starts with three fixed bytes and takes three fewer loop bytes, so every stream is
    // 200 bytes long.
    if (i == 0) stream = {0x01, 0x00, 0xC8};
    for (int k = 0; k < 200 - (i == 0 ? 3 : 0); ++k)
      stream.push_back(i % 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>("\x04\x5A\x00\xFF"[k % 4]));
    slots.push_back(slot_bytes(i, 4, stream));
  }
  const Bytes payload = make_payload(slots);
  for (int format : {kFormatDmSmall, kFormatDmLarge}) {
    // Cleared per format so the checks below see exactly one writer call for this format.
    g_captured = Captured{};
    ASSERT_EQ(
        build_data_matrix_sheet(*gen_, payload.data(), format, "/x/y.rtf", "line one", "line two", capture_writer),
        1);
    ASSERT_EQ(g_captured.calls, 1);
    EXPECT_EQ(g_captured.path, "/x/y.rtf");
    EXPECT_EQ(g_captured.line2, "line two");
    ASSERT_EQ(g_captured.records.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      const Picture p = picture_at(g_captured.records[i].data(), g_captured.records[i].size());
      // 74 and 146 rows fit a 72-module symbol at one or two pixels per module plus a one-pixel
      // border, as DataMatrixPicturesOfBothSizes checks.
      EXPECT_EQ(p.view.rows, format == kFormatDmSmall ? 74u : 146u);
      const Decoded d = zxing_read(p, "DataMatrix", dir_, 4, i == 0);
      EXPECT_EQ(d.bytes, slots[i]) << "format " << format << " slot " << i;
      if (i == 0) {
        EXPECT_NE(d.text.find("Reader Initialisation/Programming"), std::string::npos);
      }
    }
  }
  // No page is left selected once the sheet has been written.
  EXPECT_EQ(current_page_bits(gen_->pages), nullptr);
}

TEST_F(DataMatrixSheet, NothingToProgramAndUnencodableSlots) {
  SheetPictures pictures;
  // Byte 0 of a payload is its slot count, so an all-zero payload has nothing to encode.
  const Bytes empty(16384, 0);
  EXPECT_EQ(build_data_matrix_pictures(*gen_, empty.data(), kFormatDmLarge, &pictures), kSheetNothing);
  EXPECT_EQ(build_data_matrix_sheet(*gen_, empty.data(), kFormatDmLarge, "p", "a", "b", capture_writer), kSheetNothing);

  // A slot of 380 random high bytes needs more than the 368 codewords of 72 x 72.
  Bytes big(380);
  std::mt19937 rng(5);
  for (auto& b : big) b = static_cast<uint8_t>(0x80 | rng());
  // The oversized slot sits between two small ones, so the failure is not on the first slot. Even
  // so, pictures.count must come back 0 and the writer must stay uncalled.
  const Bytes payload = make_payload({bytes_of("first"), big, bytes_of("third")});
  EXPECT_EQ(build_data_matrix_sheet(*gen_, payload.data(), kFormatDmLarge, "p", "a", "b", capture_writer),
            kSheetUnencodable);
  EXPECT_EQ(build_data_matrix_pictures(*gen_, payload.data(), kFormatDmLarge, &pictures), kSheetUnencodable);
  EXPECT_EQ(pictures.count, 0);
  EXPECT_EQ(g_captured.calls, 0);

  // A slot count beyond the 15 the record holds, or a length beyond a slot.
  Bytes many = make_payload({bytes_of("a")});
  many[0] = 16;
  EXPECT_EQ(build_data_matrix_pictures(*gen_, many.data(), kFormatDmLarge, &pictures), kSheetUnencodable);
  Bytes longer = make_payload({bytes_of("a")});
  // Slot 0's length is little-endian in bytes 1 and 2. The low byte stays 0x01, so the length
  // becomes 0x0801.
  longer[2] = 0x08;  // 2049 bytes
  EXPECT_EQ(build_data_matrix_pictures(*gen_, longer.data(), kFormatDmLarge, &pictures), kSheetUnencodable);
  // Both pages are free after every failure.
  EXPECT_NE(acquire_bitmap_page(gen_->pages, 1, 0), nullptr);
  EXPECT_NE(acquire_bitmap_page(gen_->pages, 1, 0), nullptr);
}

TEST_F(DataMatrixSheet, FifteenFullSlotsFitThePictureBuffer) {
  std::vector<Bytes> slots;
  std::mt19937 rng(3);
  for (int i = 0; i < 15; ++i) {
    Bytes stream(200);
    for (auto& b : stream) b = static_cast<uint8_t>(rng());
    slots.push_back(slot_bytes(i, 15, stream));
  }
  const Bytes payload = make_payload(slots);
  SheetPictures pictures;
  ASSERT_EQ(build_data_matrix_pictures(*gen_, payload.data(), kFormatDmLarge, &pictures), 15);
  EXPECT_EQ(pictures.count, 15);
  // A large-format record is 2984 bytes, so fifteen of them fill 44760 bytes with no gap between
  // them.
  EXPECT_EQ(pictures.bytes, 15u * 2984);
  // The last record starts at 14 × 2984 = 41776.
  const Picture last = picture_at(pictures.records + 14 * 2984, 2984);
  EXPECT_EQ(zxing_read(last, "DataMatrix", dir_, 4, false).bytes, slots[14]);
}
