// The RTF sheet writers on pictures and lists of the test's own: prolog,
// pages and their spacing, picture groups, list pages, escaping, results,
// and the file written beside the sheet and renamed.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "flow_support.h"
#include "platform/local_time.h"
#include "sheets/bitmap_export.h"
#include "sheets/rtf_sheet.h"
#include "sheets/sheet_options.h"
#include "replace_checks.h"

namespace kv::test::flow {
namespace {

using kv::sheet::sheet_options;
using kv::sheet::SheetPictures;

// A record as export_bitmap stores it: width x rows, every pixel byte `fill`.
Bytes record(int width, int rows, uint8_t fill = 0x5A) {
  // Builds the layout the assertions below decode: a 16-byte record head, a 40-byte bitmap info
  // header at byte 16 and a two-entry palette at byte 56, then the pixel rows. For 146 x 146 the
  // tests expect a stride of 20, so total = 20 * 146 + 64 = 2984.
  const int stride = kv::sheet::bitmap_record_stride(width);
  const uint32_t total = static_cast<uint32_t>(stride * rows + 64);
  // Every byte starts as `fill`; the 64-byte head is zeroed afterwards, so only the pixel rows
  // keep the fill value.
  Bytes r(total, fill);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memset(r.data(), 0, 64);
  // Record head, little-endian: total size, rows, stride, and total - 16. The last one is the size
  // of the bitmap that follows the head, which the RTF writer dumps as hex.
  put32(0, total);
  put32(4, static_cast<uint32_t>(rows));
  put32(8, static_cast<uint32_t>(stride));
  put32(12, total - 16);
  // Info header: size 40, width and height, one plane (byte 28) and one bit per pixel (byte 30).
  // Compression and the remaining fields stay zero.
  put32(16, 40);
  put32(20, static_cast<uint32_t>(width));
  put32(24, static_cast<uint32_t>(rows));
  r[28] = 1;
  r[30] = 1;
  // Palette entry 0 is white (FF FF FF FF) and entry 1 stays black (all zero); the hex check in
  // the four-picture test expects exactly "ffffffff00000000" here.
  std::memset(r.data() + 56, 0xFF, 4);
  return r;
}

// Writes sheets into the fixture's `sheet()` path and reads the RTF text back, so each test
// inspects only the file the last write left.
class RtfSheet : public FlowTest {
 protected:
  // Pictures back to back, as the builders hand them over.
  SheetPictures pictures(const std::vector<Bytes>& records) {
    // The returned SheetPictures points into `buffer_`, so it stays valid only until the next
    // `pictures()` call refills the buffer.
    buffer_.clear();
    for (const Bytes& r : records) buffer_.insert(buffer_.end(), r.begin(), r.end());
    return {buffer_.data(), static_cast<uint32_t>(buffer_.size()), static_cast<int>(records.size())};
  }
  int write_dm(const std::vector<Bytes>& records, const char* line1 = "ZEVO MODEL X", const char* line2 = "1.00.05") {
    return kv::sheet::write_data_matrix_sheet(flow.list(), pictures(records), path().c_str(), line1, line2);
  }
  int write_pdf(const std::vector<Bytes>& records) {
    return kv::sheet::write_pdf417_sheet(flow.list(), pictures(records), path().c_str(), "ZEVO MODEL X", "1.00.05");
  }
  std::string path() const { return sheet().string(); }
  std::string text() const { return read_text(sheet()); }
  // What stands between the end of picture `index` (from 1) and the next picture, "\page" or the end.
  std::string after_picture(int index) const {
    const std::string t = text();
    size_t at = t.find("Barcodes " + std::to_string(index) + " of ");
    at = t.find("}\\cf1\\lang1033\\kerning2\\fs21\\par\n", at);
    at += std::strlen("}\\cf1\\lang1033\\kerning2\\fs21\\par\n");
    // Both finds return npos when nothing follows, and npos is the largest size_t, so `min` still
    // picks whichever marker exists.
    size_t end = std::min(t.find("\\page", at), t.find("\\qc\\b\\fs25 Barcodes", at));
    // With neither marker, the cut stops one byte short so the document's closing brace is not
    // counted as fill.
    if (end == std::string::npos) end = t.size() - 1;  // before the closing brace
    return t.substr(at, end - at);
  }
  static std::string pars(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\\par";
    return s;
  }

 private:
  Bytes buffer_;
};

TEST_F(RtfSheet, PrologByteForByte) {
  const std::string expected =
      "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052\\deftab420{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 "
      "Calibri;}{\\f1\\fnil\\fprq2\\fcharset2 Wingdings;}{\\f2\\fswiss\\fprq2\\fcharset0 Arial;}}\n"
      "{\\colortbl ;\\red0\\green0\\blue0;\\red200\\green191\\blue231;\\red0\\green255\\blue255;\\red255\\green255\\blue255;}"
      "\n"
      "{\\*\\generator Msftedit 5.41.21.2510;}{\\info{\\horzdoc}{\\*\\lchars "
      "([\\'7b\\'a1\\'ea\\'a3\\'a4\\'a1\\'ae\\'a1\\'b0\\'a8\\'46\\'a1\\'b4\\'a1\\'b6\\'a1\\'b8\\'a1\\'ba\\'a1\\'be\\'a1\\'b2"
      "\\'a8\\'94\\'a6\\'e0\\'a6\\'f0\\'a6\\'e2\\'a6\\'ee\\'a6\\'e6\\'a6\\'e4\\'a6\\'e8\\'a6\\'ea\\'a9\\'76\\'a9\\'78\\'a9"
      "\\'7a\\'a3\\'a8\\'a3\\'fb}{\\*\\fchars !),.:\\'3b?]\\'7d\\'a1\\'e9\\'a1\\'a4\\'a8\\'43\\'a1\\'aa\\'a1\\'af\\'a1\\'b1?"
      "\\'a8\\'45\\'a1\\'ad?\\'a1\\'e4?\\'a1\\'a2\\'a1\\'a3\\'a1\\'b5\\'a1\\'b7\\'a1\\'b9\\'a1\\'bb\\'a1\\'bf\\'a1\\'b3\\'a8"
      "\\'95\\'a9\\'55\\'a6\\'f2\\'a6\\'f4\\'a6\\'f5\\'a6\\'e1\\'a6\\'f1\\'a6\\'e3\\'a6\\'ef\\'a6\\'e7\\'a6\\'e5\\'a6\\'e9"
      "\\'a6\\'eb\\'a9\\'6e\\'a9\\'6f\\'a9\\'70\\'a9\\'71\\'a9\\'72\\'a9\\'73\\'a9\\'74\\'a9\\'75\\'a9\\'77\\'a9\\'79\\'a9"
      "\\'7b\\'a3\\'a1\\'a3\\'a9\\'a3\\'ac\\'a3\\'ae\\'a3\\'ba\\'a3\\'bb\\'a3\\'bf\\'a3\\'dd\\'a3\\'fc\\'a3\\'fd?}}\n";
  EXPECT_EQ(kv::sheet::rtf_sheet_prolog(), expected);
  // A successful data-matrix write returns 1 in every test here; the failing writes return 0, -1
  // or a named code.
  ASSERT_EQ(write_dm({record(146, 146)}), 1);
  const std::string t = text();
  EXPECT_EQ(t.substr(0, expected.size()), expected);
  EXPECT_EQ(t.back(), '}');
}

// Three 146-pixel pictures fit on page 1 and the fourth starts page 2. The list page follows, so
// the page numbers run to 3/3.
TEST_F(RtfSheet, FourDataMatrixPicturesMakeTwoSymbolPages) {
  const Bytes pic = record(146, 146);
  ASSERT_EQ(write_dm({pic, pic, pic, pic}), 1);
  const std::string t = text();
  EXPECT_EQ(count_of(t, "\\pict"), 4);
  EXPECT_EQ(count_of(t, "\\page"), 2);  // symbol page 2 and the list page
  for (const char* heading : {"Nulvo", "1/3", "2/3", "Configuration List", "3/3", "Barcodes 4 of 4"})
    EXPECT_NE(t.find(heading), std::string::npos) << heading;
  // Goal sizes are 15 twips a pixel: 146 * 15 = 2190, and in the next test 74 * 15 = 1110.
  EXPECT_EQ(count_of(t,
                     "{\\pict\\dibitmap0\\picw146\\pich146\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes20"
                     "\\picwgoal2190\\pichgoal2190\n"),
            4);
  // Page 1: the first two pictures spaced, the third not, no fill.
  EXPECT_EQ(after_picture(1), "\\sl150\\fs22\\par\\par");
  EXPECT_EQ(after_picture(2), "\\sl150\\fs22\\par\\par");
  EXPECT_EQ(after_picture(3), "");
  // Page 2: one picture, its spacing, then 22 fill paragraphs.
  EXPECT_EQ(after_picture(4), "\\sl150\\fs22\\par\\par" + pars(22));
  // The bitmap: the record without its head, lower-case hex, 40 bytes a line.
  const std::string hex_line = "28000000920000009200000001000100" + std::string(48, '0') + "\n";
  EXPECT_NE(t.find("\\pichgoal2190\n" + hex_line + "ffffffff00000000"), std::string::npos);
}

// Format 0 with 74-pixel pictures adds four extra paragraphs after each picture. The expected
// strings show spacing after pictures 1 and 5 and none after picture 3, where eight plain
// paragraphs follow instead.
TEST_F(RtfSheet, DataMatrixSmallSpacing) {
  sheet_options().format = 0;
  const Bytes pic = record(74, 74);
  ASSERT_EQ(write_dm({pic, pic, pic, pic, pic}), 1);
  EXPECT_NE(text().find("\\picw74\\pich74\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes12\\picwgoal1110\\pichgoal1110"),
            std::string::npos);
  const std::string four = "\\par\\par\\par\\par";
  EXPECT_EQ(after_picture(1), "\\sl150\\fs22\\par\\par" + four);
  EXPECT_EQ(after_picture(3), four + four);                         // a full page once more
  EXPECT_EQ(after_picture(5), "\\sl150\\fs22\\par\\par" + four + pars(12));  // 11 + 1 after two pictures
}

// PDF417 goals scale differently per format: format 2 gives 158 * 14 = 2212 by 54 * 7 = 378, and
// format 3 gives 158 * 20 = 3160 by 54 * 10 = 540.
TEST_F(RtfSheet, Pdf417PictureSizesAndFill) {
  const Bytes pic = record(158, 54);
  sheet_options().format = 2;
  ASSERT_EQ(write_pdf({pic}), 1);
  EXPECT_NE(text().find("\\picw158\\pich54\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes20\\picwgoal2212\\pichgoal378\n"),
            std::string::npos);
  EXPECT_EQ(after_picture(1), "\\sl150\\fs22\\par\\par" + pars(31));

  sheet_options().format = 3;
  ASSERT_EQ(write_pdf({pic}), 1);
  EXPECT_NE(text().find("\\picwgoal3160\\pichgoal540\n"), std::string::npos);
  EXPECT_EQ(after_picture(1), "\\sl150\\fs22\\par" + pars(22 + 2 + 5));

  // A full page of tall pictures: no fill beyond the format's own.
  const Bytes tall = record(158, 300);
  ASSERT_EQ(write_pdf({tall, tall, tall}), 1);
  EXPECT_EQ(after_picture(3), "\\sl150\\fs22\\par" + pars(2));
}

// Each case expects `fill` paragraphs after the last list page's final paragraph. The total page
// count on the sheet is one symbol page plus `pages` list pages.
TEST_F(RtfSheet, ListPagesOfSeventyTwoLines) {
  struct Case {
    int rows;
    int fill;  // "\par" after the last list page's closing paragraph
    int pages;
  } cases[] = {{35, 2, 1}, {34, 4, 1}, {36, 36, 2}, {0, 36, 1}};
  for (const Case& c : cases) {
    FakeList::rows(c.rows);
    ASSERT_EQ(write_dm({record(146, 146)}), 1);
    const std::string t = text();
    EXPECT_EQ(count_of(t, "Configuration List"), c.pages) << c.rows;
    const std::string tail = "\\pard\\nowidctlpar\\sl240\\slmult1\\qc\\lang2052\\kerning0\\b0\\f1\\fs20\n";
    const size_t at = t.rfind(tail);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(t.substr(at + tail.size()), pars(c.fill) + "\n}") << c.rows;
    EXPECT_NE(t.find(std::to_string(1 + c.pages) + "/" + std::to_string(1 + c.pages)), std::string::npos);
  }
  // The page that goes on with rows starts with the list row definition.
  FakeList::rows(36);
  ASSERT_EQ(write_dm({record(146, 146)}), 1);
  const std::string t = text();
  const std::string heading_end = "3/3\\cf0\\fs24\\par\n\\par\\par\n";
  const size_t at = t.find(heading_end);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(t.substr(at + heading_end.size(), kv::sheet::rtf_list_row_definition().size()),
            kv::sheet::rtf_list_row_definition());
}

// Per the fake list, 34 rows take 70 lines, so a new title with its row would pass the page and is
// moved to the next list page.
TEST_F(RtfSheet, TitleThatWouldPassThePageStartsTheNext) {
  FakeList::rows(34);  // title + 34 rows: 70 lines
  FakeList::entries.push_back({true, u"Second Tab", u""});
  FakeList::entries.push_back({false, u"Late", u"V"});
  ASSERT_EQ(write_dm({record(146, 146)}), 1);
  const std::string t = text();
  EXPECT_EQ(count_of(t, "Configuration List"), 2);
  EXPECT_GT(t.find("Second Tab"), t.find("2/3"));
  EXPECT_GT(t.find("Second Tab"), t.find("3/3"));
}

// In list mode 1 there is no list page: four pictures give pages 1/2 and 2/2, and the sheet ends
// with the last picture's spacing and 22 fill paragraphs.
TEST_F(RtfSheet, ListModeOneLeavesTheListOut) {
  sheet_options().list_mode = 1;
  const Bytes pic = record(146, 146);
  ASSERT_EQ(write_dm({pic, pic, pic, pic}), 1);
  const std::string t = text();
  EXPECT_EQ(t.find("Configuration List"), std::string::npos);
  EXPECT_NE(t.find("2/2"), std::string::npos);
  const std::string tail = "\\sl150\\fs22\\par\\par" + pars(22) + "}";
  EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
  // An empty list still gives up the sheet in list mode 1.
  FakeList::entries.clear();
  EXPECT_EQ(write_dm({pic}), 0);
}

TEST_F(RtfSheet, ResultsAndTheFileLeftBehind) {
  const Bytes pic = record(146, 146);
  // Nothing listed: no file, an older one removed too.
  kv::test::sheets::write_file(sheet(), {'{', '}'});
  FakeList::entries.clear();
  EXPECT_EQ(write_dm({pic}), 0);
  EXPECT_FALSE(std::filesystem::exists(sheet()));
  // No tab list: the walk's one message, no file.
  FakeList::install();
  FakeList::no_tab_list = true;
  kv::test::sheets::write_file(sheet(), {'{', '}'});
  // The list walk runs exactly once before the writer returns kSheetNoTabList.
  EXPECT_EQ(write_dm({pic}), kv::sheet::kSheetNoTabList);
  EXPECT_EQ(FakeList::walks, 1);
  EXPECT_FALSE(std::filesystem::exists(sheet()));
  // A folder that is not there.
  FakeList::install();
  EXPECT_EQ(kv::sheet::write_data_matrix_sheet(flow.list(), pictures({pic}), (path() + ".d/x.rtf").c_str(), "a", "b"), -1);
  // A buffer that holds fewer pictures than the count: nothing read past it.
  SheetPictures short_buffer = pictures({pic, pic});
  short_buffer.count = 3;
  EXPECT_EQ(kv::sheet::write_data_matrix_sheet(flow.list(), short_buffer, path().c_str(), "a", "b"), kv::sheet::kSheetUnencodable);
  // No temporary file stays in the folder.
  ASSERT_EQ(write_dm({pic}), 1);
  // After a good write only the sheet itself may remain in the scratch folder, so nothing written
  // beside it for the rename may survive.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(scratch.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(RtfSheet, AFailedWriteKeepsTheOlderSheet) {
  const Bytes pic = record(146, 146);
  const Bytes older = {'{', '\\', 'r', 't', 'f', '1', '}'};
  kv::test::sheets::write_file(sheet(), older);
  {
    // While `limit` is in scope the file size is capped at 4096 bytes, and two pictures of 2984
    // bytes each, written out as hex, cannot fit. The write must fail with -1, leave the older
    // sheet's bytes untouched and leave no second file.
    FileSizeLimit limit(4096);
    EXPECT_EQ(write_dm({pic, pic}), -1);
  }
  EXPECT_EQ(kv::test::sheets::read_file(sheet()), older);
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(scratch.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(RtfSheet, SheetsReplaceFilesThePlatformsWay) {
  const Bytes pic = record(146, 146);
  // The callback counts any positive writer result as success; the helper's fault list must come
  // back empty.
  const auto faults = kv::test::replace_faults(
      [&](const std::string& p) {
        return kv::sheet::write_data_matrix_sheet(flow.list(), pictures({pic}), p.c_str(), "ZEVO MODEL X", "1.00.05") > 0;
      },
      "sheet.rtf");
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(RtfSheet, TextsAreEscaped) {
  FakeList::entries = {{true, u"Tab {1}", u""}, {false, u"a{b}\\c", u"\u00e9\u4e2d\uff01"}};
  // "Mod\xe8le" is Windows-1252 (the default system code page).
  const std::string folder = (scratch.path() / "M\xc3\xa9nage").string();
  std::filesystem::create_directory(folder);
  const std::string file = folder + "/x{1}\xc3\xa9.rtf";
  ASSERT_EQ(kv::sheet::write_data_matrix_sheet(flow.list(), pictures({record(146, 146)}), file.c_str(), "Mod\xe8le {A}", "1\\2"),
            1);
  const std::string t = read_text(file);
  EXPECT_NE(t.find("\\fs42 Mod\\u232?le \\{A\\} \\cf0\\fs24  1\\\\2 \\par"), std::string::npos);
  EXPECT_NE(t.find("\\b\\f3\\fs20 Tab \\{1\\}\\par "), std::string::npos);
  EXPECT_NE(t.find("\\cell a\\{b\\}\\\\c\\cell \\u233?\\u20013?\\u-255?\\cell\\row"), std::string::npos);
  EXPECT_NE(t.find("File Name\\cell: \\tab x\\{1\\}\\u233?.rtf\\cell \\row"), std::string::npos);
  // Every byte of the written sheet must be 7-bit ASCII.
  for (unsigned char c : t) EXPECT_LT(c, 0x80);
}

// Each value escapes to 1024 * 8 = 8192 bytes, 286720 in all. The list still needs one page,
// because pages are counted in lines and not in bytes.
TEST_F(RtfSheet, LongEscapedValuesFillPagesWhole) {
  // 35 rows of 1024 units, 8 bytes each escaped: far more than 32 KB a page.
  FakeList::entries = {{true, u"Tab", u""}};
  for (int i = 0; i < 35; ++i) FakeList::entries.push_back({false, u"Caption", std::u16string(1024, u'\u4e2d')});
  ASSERT_EQ(write_dm({record(146, 146)}), 1);
  const std::string t = text();
  EXPECT_EQ(count_of(t, "\\u20013?"), 35 * 1024);
  EXPECT_EQ(count_of(t, "Configuration List"), 1);
}

TEST_F(RtfSheet, InformationTableAndTitles) {
  sheet_options() = {1, 1, 0, 1};
  ASSERT_EQ(write_dm({record(146, 146)}), 1);
  std::string t = text();
  const kv::LocalTime now = kv::local_time_now();
  char date[16];
  // Date Built is expected as today's local date in YYYY/MM/DD form.
  std::snprintf(date, sizeof date, "%04d/%02d/%02d", now.year, now.month, now.day);
  EXPECT_NE(t.find("\\fs42 ZEVO KESTRAVON PROGRAMMING SHEET \\cf0\\fs24    \\par"), std::string::npos);
  EXPECT_NE(t.find("Utility\\cell: \\tab 2D Scanners 1.2\\cell \\row"), std::string::npos);
  EXPECT_NE(t.find("File Name\\cell: \\tab MODEL X.rtf\\cell \\row"), std::string::npos);
  EXPECT_NE(t.find(std::string("Date Built\\cell: \\tab ") + date + "\\cell \\row"), std::string::npos);
  EXPECT_NE(t.find("Model:\\cell: \\tab Universal\\cell"), std::string::npos);
  EXPECT_NE(t.find("Default:\\cell: \\tab Factory Default + Changed Settings\\cell"), std::string::npos);
  // The list page repeats the title block and the table.
  EXPECT_EQ(count_of(t, "ZEVO KESTRAVON PROGRAMMING SHEET"), 2);
  EXPECT_EQ(count_of(t, "Date Built"), 2);

  sheet_options() = {1, 0, 0, 0};
  ASSERT_EQ(write_dm({record(146, 146)}), 1);
  t = text();
  EXPECT_NE(t.find("\\fs42 ZEVO MODEL X \\cf0\\fs24  1.00.05 \\par"), std::string::npos);
  EXPECT_NE(t.find("Model:\\cell: \\tab By Product\\cell"), std::string::npos);
  EXPECT_NE(t.find("Default:\\cell: \\tab Changed Settings Only\\cell"), std::string::npos);
}

TEST_F(RtfSheet, UtilityText) {
  struct Case {
    const char16_t* product;
    const char16_t* utility;
  } cases[] = {
      {nullptr, u" "},
      {u"OneWord", u" "},
      {u"Kestravon 2D Scanners\nConfiguration Utility\n\n", u"2D Scanners "},
      {u"A B C\r\nVersion 1.2.3\r\nmore", u"B C 2.3"},
      {u"A B\nno dot\nv.9\n", u"B 9"},
  };
  // As these cases expect: no product, or a single word, gives " ". Otherwise the first word of
  // the first line is dropped, and the version is the text after the first dot on a later line
  // that has one.
  for (const Case& c : cases) EXPECT_EQ(kv::sheet::format_model_line(c.product), c.utility);
}

// The row template ends its cells at 8000 twips, and copy_generator_file refuses names holding
// ".." or a path separator with -1.
TEST_F(RtfSheet, PiecesNothingCalls) {
  std::string out;
  kv::sheet::write_rtf_row_template(out);
  EXPECT_NE(out.find("\\cellx8000"), std::string::npos);
  EXPECT_EQ(kv::sheet::copy_generator_file("../etc", out), -1);
  EXPECT_EQ(kv::sheet::copy_generator_file("sub/file.rtf", out), -1);

  const uint8_t bytes[] = {0x0A, 0xBC};
  ::unsetenv("KESTRAVON_DEBUG_DIR");
  EXPECT_FALSE(kv::sheet::dump_bytes_upper(bytes, 2));
  ::setenv("KESTRAVON_DEBUG_DIR", scratch.path().c_str(), 1);
  EXPECT_TRUE(kv::sheet::dump_bytes_upper(bytes, 2));
  EXPECT_TRUE(kv::sheet::dump_param_bytes(bytes, 2));
  EXPECT_TRUE(kv::sheet::dump_bytes_hex("dump.txt", bytes, 2));
  // A dump name that climbs out of the debug folder is refused.
  EXPECT_FALSE(kv::sheet::dump_bytes_hex("../dump.txt", bytes, 2));
  ::unsetenv("KESTRAVON_DEBUG_DIR");
  // The three dumps differ only in form: upper-case "0x" with commas, lower-case "0x" with commas,
  // and bare lower-case hex.
  EXPECT_EQ(read_text(scratch.file("out.txt")), "0x0A,0xBC,");
  EXPECT_EQ(read_text(scratch.file("dbg_param.txt")), "0x0a,0xbc,");
  EXPECT_EQ(read_text(scratch.file("dump.txt")), "0abc");
}

// Links planted in the debug folder at the dump names are not followed: the
// dump fails as for a file that cannot be written, the linked file is kept.
TEST_F(RtfSheet, DumpsRefusePlantedLinks) {
  // Each dump name is first made a symbolic link to `victim`. The dump must return false and the
  // linked file must still read "keep".
  const uint8_t bytes[] = {0x0A, 0xBC};
  const std::string victim = scratch.file("victim");
  std::ofstream(victim, std::ios::binary) << "keep";
  struct Case {
    const char* name;
    bool (*dump)(const uint8_t*, size_t);
  };
  const Case cases[] = {
      {"out.txt", kv::sheet::dump_bytes_upper},
      {"dbg_param.txt", kv::sheet::dump_param_bytes},
      {"dump.txt", [](const uint8_t* b, size_t n) { return kv::sheet::dump_bytes_hex("dump.txt", b, n); }},
  };
  ::setenv("KESTRAVON_DEBUG_DIR", scratch.path().c_str(), 1);
  for (const Case& c : cases) {
    std::filesystem::create_symlink(victim, scratch.file(c.name));
    EXPECT_FALSE(c.dump(bytes, 2)) << c.name;
    EXPECT_EQ(read_text(victim), "keep") << c.name;
  }
  ::unsetenv("KESTRAVON_DEBUG_DIR");
}

}  // namespace
}  // namespace kv::test::flow
