// Whole sheets read back by independent programs: unrtf for the text and
// the exact picture bytes, ZXingReader for the symbols in them.
#include "dovover/bitmap_export.h"
#include "dovover/dm_sheet.h"
#include "dovover/nulvo_sheet.h"
#include "dovover/pdf417_sheet.h"
#include "dovover/programming_payload.h"
#include "dovover/sheet_options.h"
#include "flow_support.h"

namespace kv::test::flow {
namespace {

using kv::test::sheets::Picture;

// The record of a picture unrtf wrote (the bitmap without the record's head).
Picture picture_of_dib(const Bytes& dib) {
  auto get32 = [&](size_t at) {
    return static_cast<uint32_t>(dib[at] | (dib[at + 1] << 8) | (dib[at + 2] << 16) | (dib[at + 3] << 24));
  };
  const uint32_t width = get32(4), rows = get32(8);
  const uint32_t total = static_cast<uint32_t>(dib.size()) + 16;
  Bytes r(16);
  for (int i = 0; i < 4; ++i) {
    r[i] = static_cast<uint8_t>(total >> (8 * i));
    r[4 + i] = static_cast<uint8_t>(rows >> (8 * i));
    r[8 + i] = static_cast<uint8_t>(kv::sheet::bitmap_record_stride(static_cast<int>(width)) >> (8 * i));
    r[12 + i] = static_cast<uint8_t>((total - 16) >> (8 * i));
  }
  r.insert(r.end(), dib.begin(), dib.end());
  return kv::test::sheets::picture_at(r.data(), r.size());
}

class RtfOracle : public FlowTest {};

TEST_F(RtfOracle, EveryFormatReadsBack) {
  for (int format : {0, 1, 2, 3}) {
    SCOPED_TRACE("format " + std::to_string(format));
    kv::sheet::reset_sheet_generator();
    kv::sheet::sheet_options().format = format;
    FakeLibrary::install();
    FakeLibrary::changes(180);
    FakeLibrary::rules(FakeLibrary::rule_list(60));
    FakeLibrary::bind_nulvo("HID", "1.00", 0x01, 0x02);
    FakeList::entries = {{true, u"Trigger", u""}, {false, u"a{b}\\c", u"x}y{z"}, {false, u"Trigger Mode", u"Level"}};
    ASSERT_EQ(kv::sheet::build_nulvo_sheet(), kv::sheet::kNulvoWritten);

    const uint8_t* payload = kv::sheet::programming_payload();
    const int n = payload[0];
    ASSERT_GE(n, 3);
    const int total = (n + 2) / 3 + 1;
    const UnrtfResult u = run_unrtf(sheet());
    for (const char* text : {"Nulvo", "Configuration List", "a{b}\\c", "x}y{z", "Trigger Mode", "Level"})
      EXPECT_NE(u.text.find(text), std::string::npos) << text;
    for (int p = 1; p <= total; ++p)
      EXPECT_NE(u.text.find(std::to_string(p) + "/" + std::to_string(total)), std::string::npos) << p;
    for (int i = 1; i <= n; ++i)
      EXPECT_NE(u.text.find("Barcodes " + std::to_string(i) + " of " + std::to_string(n)), std::string::npos);
    EXPECT_EQ(count_of(u.text, "picture data found"), n);

    // The same pictures again from the payload the build left.
    kv::sheet::SheetPictures pictures;
    const int built = format < 2 ? kv::sheet::build_data_matrix_pictures(payload, format, &pictures)
                                 : kv::sheet::build_pdf417_pictures(payload, &pictures);
    ASSERT_EQ(built, n);
    ASSERT_EQ(u.pictures.size(), static_cast<size_t>(n));
    const uint8_t* p = pictures.records;
    ScratchDir pngs;
    for (int i = 0; i < n; ++i) {
      kv::sheet::BitmapRecordView v;
      ASSERT_TRUE(kv::sheet::read_bitmap_record(p, pictures.records + pictures.bytes - p, &v));
      EXPECT_EQ(u.pictures[static_cast<size_t>(i)], Bytes(v.dib, v.dib + v.dib_bytes)) << "picture " << i;
      p += v.total;
      const uint8_t* slot;
      int length;
      ASSERT_TRUE(kv::sheet::payload_slot(payload, i, &slot, &length));
      const auto decoded = kv::test::sheets::zxing_read(picture_of_dib(u.pictures[static_cast<size_t>(i)]),
                                                        format < 2 ? "DataMatrix" : "PDF417", pngs,
                                                        format < 2 ? 4 : 3, false);
      EXPECT_EQ(decoded.bytes, Bytes(slot, slot + length)) << "slot " << i;
    }
  }
}

}  // namespace
}  // namespace kv::test::flow
