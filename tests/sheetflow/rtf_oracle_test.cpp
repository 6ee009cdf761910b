// Whole sheets read back by independent programs: unrtf for the text and
// the exact picture bytes, ZXingReader for the symbols in them.
#include <algorithm>
#include <memory>

#include "sheets/bitmap_export.h"
#include "sheets/dm_sheet.h"
#include "sheets/nulvo_sheet.h"
#include "sheets/pdf417_sheet.h"
#include "sheets/programming_payload.h"
#include "sheets/sheet_options.h"
#include "flow_support.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/page/setting_widgets.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "platform/text.h"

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
    kv::sheet::sheet_options().format = format;
    FakeLibrary::install();
    FakeLibrary::changes(180);
    FakeLibrary::rules(FakeLibrary::rule_list(60));
    FakeLibrary::bind_nulvo("HID", "1.00", 0x01, 0x02);
    FakeList::entries = {{true, u"Trigger", u""}, {false, u"a{b}\\c", u"x}y{z"}, {false, u"Trigger Mode", u"Level"}};
    const auto build = std::make_unique<kv::sheet::NulvoBuild>();
    ASSERT_EQ(flow.build_nulvo_sheet(*build), kv::sheet::kNulvoWritten);

    const uint8_t* payload = build->payload;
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
    const int built = format < 2 ? kv::sheet::build_data_matrix_pictures(build->generator, payload, format, &pictures)
                                 : kv::sheet::build_pdf417_pictures(build->generator, payload, &pictures);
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

// A new configuration starts from the build's default image of its version.
// Its pages, loaded and stored back by every build as on the configuration
// page, leave every setting at its default and there is nothing to program;
// after one change on a page the sheet's one symbol carries exactly that
// byte, and its list that one setting.
class NewConfiguration : public RealConfig {};

TEST_F(NewConfiguration, OneChangeOnAPageIsAllTheSheetCarries) {
  auto& b = plenzo::scan_binding();
  const std::string bin = std::string(KV_BIN_DIR) + "/bin";
  const Bytes image = kv::test::sheets::read_file(bin + "/ZEVO_2D_A334.bin");
  ASSERT_EQ(image.size(), 1792u);
  ASSERT_EQ(b.NewConfig(u"ZEVO", u"KESTRAVON A334", u"1.00.05", kv::text::from_utf8(bin).c_str()), 0);
  EXPECT_EQ(Bytes(b.GetDefaultBuffer(), b.GetDefaultBuffer() + 1792), image);
  EXPECT_EQ(Bytes(b.GetCurrentParamBuffer(), b.GetCurrentParamBuffer() + 1792), image);
  EXPECT_TRUE(std::any_of(image.begin(), image.begin() + 64, [](uint8_t x) { return x != 0; }));
  plenzo::set_current_configuration(model, revision);
  plenzo::refresh_after_load();
  ASSERT_EQ(plenzo::load_settings_from_device(-1), 0);
  plenzo::clear_modified_flags();
  services.store_settings_to_device = [] { plenzo::store_settings_to_device(); };
  services.refresh_default_flags = [] { plenzo::is_setting_changed(0); };
  using R = plenzo::NulvoButtonResult;
  EXPECT_EQ(plenzo::run_nulvo_button(flow, services).kind, R::kNothingChanged);
  EXPECT_EQ(Bytes(b.GetCurrentParamBuffer(), b.GetCurrentParamBuffer() + 1792), image);

  // Baud Rate 19200 (the second option): the scanner's code 6 at the
  // parameter's place in OFFSET_2D (9600, the default, is code 5).
  constexpr uint8_t kBaud = 56, k19200 = 6;
  plenzo::set_setting_value(rows.id_by_name(u"ID_SERI_BPS"), 1);
  ASSERT_EQ(plenzo::run_nulvo_button(flow, services).kind, R::kStartViewer);
  ASSERT_EQ(sheet_options().format, 1);
  Bytes expected = image;
  expected[kBaud] = k19200;
  EXPECT_EQ(Bytes(b.GetCurrentParamBuffer(), b.GetCurrentParamBuffer() + 1792), expected);
  EXPECT_EQ(b.IfDefaultValueByName(u"Baudrate", 1), 0);
  EXPECT_EQ(b.IfDefaultValueByName(u"SerialTriggerOn", 16), 1);

  const UnrtfResult u = run_unrtf(sheet());
  ASSERT_EQ(u.pictures.size(), 1u);
  ScratchDir pngs;
  const Bytes read = kv::test::sheets::zxing_read(picture_of_dib(u.pictures[0]), "DataMatrix", pngs, 4, false).bytes;
  // The stream ends the symbol: one triple, then the empty rule list.
  const Bytes stream = {kv::sheet::kDataBlockTriples, 0x00, 0x03, 0x00, kBaud, k19200,
                        kv::sheet::kRuleBlock,        0x00, 0x02, 0xFF, 0xFF};
  ASSERT_GE(read.size(), stream.size()) << hex(read);
  EXPECT_EQ(Bytes(read.end() - static_cast<std::ptrdiff_t>(stream.size()), read.end()), stream) << hex(read);
  EXPECT_NE(u.text.find("Baud Rate"), std::string::npos);
  for (const char* unchanged : {"Prefix", "Suffix", "Serial Trigger On Command", "Serial Trigger Off Command"})
    EXPECT_EQ(u.text.find(unchanged), std::string::npos) << unchanged;
}

}  // namespace
}  // namespace kv::test::flow
