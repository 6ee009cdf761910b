// The RTF reader's model, the writer's round trip, and the text of sheets
// against unrtf.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "docuvio/core/rich_text_box.h"
#include "docuvio/core/rtf_writer.h"
#include "docuvio/core/text_document.h"
#include "docuvio/rtf/rtf_document.h"
#include "sheet_fixture.h"
#include "support.h"

namespace docuvio::test {

namespace {

namespace fs = std::filesystem;
using rtf::Paragraph;
using rtf::Row;

rtf::Document read_ok(const std::string& s) {
  auto d = rtf::read(s);
  if (!d) throw std::runtime_error("not read");
  return *d;
}

std::vector<const Paragraph*> paragraphs(const rtf::Document& d) {
  std::vector<const Paragraph*> out;
  for (const auto& b : d.blocks)
    if (const auto* p = std::get_if<Paragraph>(&b)) out.push_back(p);
  return out;
}

std::u16string text_of(const Paragraph& p) {
  std::u16string s;
  for (const auto& i : p.content)
    if (const auto* r = std::get_if<rtf::Run>(&i)) s += r->text;
  return s;
}

std::u16string all_text(const rtf::Document& d) {
  std::u16string s;
  for (const Paragraph* p : paragraphs(d)) s += text_of(*p) + u"|";
  return s;
}

// A 1-bit DIB of w x h, rows bottom first, `rows_present` rows of data.
std::string dib_hex(int w, int h, int rows_present) {
  const int stride = ((w + 31) / 32) * 4;
  std::vector<uint8_t> b(40 + 8, 0);
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, w);
  put32(8, h);
  b[12] = 1;
  b[14] = 1;
  for (int i = 0; i < 4; ++i) b[40 + i] = 0xFF;
  for (int r = 0; r < rows_present; ++r)
    for (int i = 0; i < stride; ++i) b.push_back(static_cast<uint8_t>(r % 2 ? 0xAA : 0x55));
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += hex[x >> 4];
    s += hex[x & 15];
  }
  return s;
}

TEST(RtfReader, TextFontsAndCodePages) {
  struct Case {
    const char* name;
    std::string rtf;
    std::u16string text;  // paragraphs, each ended by '|'
  };
  const std::string fonts = "{\\fonttbl{\\f0\\fswiss\\fcharset0 Calibri;}{\\f1\\fnil\\fcharset2 Wingdings;}"
                            "{\\f2\\fcharset0 Arial;}{\\f5\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}";
  const Case cases[] = {
      {"plain words and escapes", "{\\rtf1\\ansi a\\{b\\}c\\\\d\\tab e\\line f\\~g\\emdash\\par}", u"a{b}c\\d\te\u2028f\u00A0g\u2014|"},
      {"code page of the document", "{\\rtf1\\ansi\\ansicpg936" + fonts + "\\f0 \\'c4\\'e3\\'ba\\'c3 x\\par}", u"\u4F60\u597D x|"},
      {"a trail byte written plainly", "{\\rtf1\\ansi\\ansicpg936 \\'81@\\'a1\\'a2\\par}", u"\u4E02\u3001|"},
      {"code page of the font's charset", "{\\rtf1\\ansi\\ansicpg1252" + fonts + "\\f5 \\'c4\\'e3\\f0 \\'e9\\par}", u"\u4F60\u00E9|"},
      {"unicode with fallbacks", "{\\rtf1\\ansi\\uc1\\u20320?\\uc2\\u22909\\'3f\\'3fz\\u-3?\\par}", u"\u4F60\u597Dz\uFFFD|"},
      {"symbol font glyphs", "{\\rtf1\\ansi" + fonts + "\\f1 l\\u61548?\\par}", u"\u25CF\u25CF|"},
      {"hidden text and unknown destinations", "{\\rtf1\\ansi a{\\v hidden}b{\\*\\foo skipped}c{\\info{\\title t}}\\par}", u"abc|"},
      {"fields show their result only", "{\\rtf1\\ansi{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt shown}}\\par}", u"shown|"},
      {"objects show their result only", "{\\rtf1\\ansi{\\object\\objemb{\\*\\objdata 0102}{\\result res}} t\\par}", u"res t|"},
      {"a group closing the document ends it", "{\\rtf1\\ansi in\\par}out\\par", u"in|"},
      {"truncated input keeps what was read", "{\\rtf1\\ansi{\\b bold", u"bold|"},
      {"\\page ends the text before it", "{\\rtf1\\ansi one\\page two\\par}", u"one|two|"},
  };
  for (const Case& c : cases) {
    const rtf::Document d = read_ok(c.rtf);
    EXPECT_EQ(all_text(d), c.text) << c.name;
  }
}

TEST(RtfReader, ASecondColourTableIsNotRead) {
  const auto d = read_ok("{\\rtf1\\ansi{\\colortbl ;\\red1\\green2\\blue3;\\red4\\green5\\blue6;}\\cf2 a"
                         "{\\colortbl ;}\\cf2 b\\par}");
  ASSERT_EQ(d.colors.size(), 3u);
  const auto* p = paragraphs(d)[0];
  EXPECT_EQ(std::get<rtf::Run>(p->content[0]).props.color, 2);
  EXPECT_EQ(all_text(d), u"ab|");
}

TEST(RtfReader, UnknownFontFallsBackToDeff) {
  const auto d = read_ok("{\\rtf1\\ansi\\deff2{\\fonttbl{\\f0 Calibri;}{\\f2 Arial;}}\\f3 a\\f0 b\\par}");
  const auto* p = paragraphs(d)[0];
  ASSERT_EQ(p->content.size(), 2u);
  EXPECT_EQ(d.fonts[std::get<rtf::Run>(p->content[0]).props.font].name, "Arial");
  EXPECT_EQ(d.fonts[std::get<rtf::Run>(p->content[1]).props.font].name, "Calibri");
}

TEST(RtfReader, NotRtf) {
  EXPECT_FALSE(rtf::read(""));
  EXPECT_FALSE(rtf::read("hello"));
  EXPECT_FALSE(rtf::read("{\\rt"));
  EXPECT_TRUE(rtf::read("\xEF\xBB\xBF \r\n{\\rtf1 x}"));
}

TEST(RtfReader, PropertiesAndPageBreaks) {
  const auto d = read_ok(
      "{\\rtf1\\ansi{\\colortbl ;\\red10\\green20\\blue30;}\\pard\\qc\\li100\\ri200\\fi-50\\sb10\\sa20\\sl320\\slmult0"
      "\\tx720\\b\\i\\ul\\fs30\\cf1 a\\b0\\i0\\ulnone\\fs20 b\\par\\page\\pard\\sl240\\slmult1 c\\par}");
  const auto ps = paragraphs(d);
  ASSERT_EQ(ps.size(), 2u);
  const rtf::ParaProps& a = ps[0]->props;
  EXPECT_EQ(a.align, rtf::Align::Center);
  EXPECT_EQ(a.left, 100);
  EXPECT_EQ(a.right, 200);
  EXPECT_EQ(a.first, -50);
  EXPECT_EQ(a.before, 10);
  EXPECT_EQ(a.after, 20);
  EXPECT_EQ(a.line, 320);
  EXPECT_FALSE(a.line_multiple);
  EXPECT_EQ(a.tabs, std::vector<int>{720});
  const auto& r0 = std::get<rtf::Run>(ps[0]->content[0]).props;
  EXPECT_TRUE(r0.bold && r0.italic && r0.underline);
  EXPECT_EQ(r0.half_points, 30);
  EXPECT_EQ(d.colors[r0.color], (rtf::Color{10, 20, 30, false}));
  const auto& r1 = std::get<rtf::Run>(ps[0]->content[1]).props;
  EXPECT_FALSE(r1.bold || r1.italic || r1.underline);
  EXPECT_EQ(ps[0]->mark.half_points, 20);
  EXPECT_FALSE(ps[0]->page_break_before);
  EXPECT_TRUE(ps[1]->page_break_before);
  EXPECT_TRUE(ps[1]->props.line_multiple);
}

TEST(RtfReader, TablesReuseTheRowDefinition) {
  const auto d = read_ok(
      "{\\rtf1\\ansi{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green255\\blue255;}"
      "\\trowd\\trgaph10\\trleft-10\\trbrdrt\\brdrs\\brdrw15\\brdrcf1 \\clbrdrl\\brdrw15\\brdrs\\brdrcf2\\cellx300"
      "\\cellx1350\\pard\\intbl a\\cell b\\par c\\cell\\row\\intbl d\\cell e\\cell\\row\\pard after\\par}");
  ASSERT_EQ(d.blocks.size(), 3u);
  const Row& r1 = std::get<Row>(d.blocks[0]);
  const Row& r2 = std::get<Row>(d.blocks[1]);
  EXPECT_EQ(r1.props, r2.props);
  EXPECT_EQ(r1.props.left, -10);
  EXPECT_EQ(r1.props.gap, 10);
  EXPECT_EQ(r1.props.border, (rtf::Border{15, 1}));
  ASSERT_EQ(r1.props.cells.size(), 2u);
  EXPECT_EQ(r1.props.cells[0].right, 300);
  EXPECT_EQ(r1.props.cells[0].border, (rtf::Border{15, 2}));
  EXPECT_EQ(r1.props.cells[1].right, 1350);
  ASSERT_EQ(r1.cells.size(), 2u);
  EXPECT_EQ(r1.cells[1].paragraphs.size(), 2u);  // "b" and "c"
  EXPECT_EQ(text_of(r2.cells[1].paragraphs[0]), u"e");
  EXPECT_EQ(text_of(std::get<Paragraph>(d.blocks[2])), u"after");
}

TEST(RtfReader, RowsWithMoreCellsThanDefinitionsAndTheCellLimit) {
  std::string many = "{\\rtf1\\ansi\\trowd\\cellx1000\\pard\\intbl ";
  for (int i = 0; i < 70; ++i) many += "c" + std::to_string(i) + "\\cell ";
  many += "\\row}";
  const auto d = read_ok(many);
  const Row& r = std::get<Row>(d.blocks[0]);
  EXPECT_EQ(r.cells.size(), static_cast<size_t>(rtf::kMaxCells));
  EXPECT_EQ(r.props.cells.size(), r.cells.size());
  for (size_t i = 1; i < r.props.cells.size(); ++i) EXPECT_GT(r.props.cells[i].right, r.props.cells[i - 1].right);
  // Nothing is lost: the cells beyond the limit join the last one.
  EXPECT_EQ(r.cells.back().paragraphs.size(), 8u);
}

// Edges at the ends of the number range, given or made up for cells without
// a definition, still follow each other from the row's (bounded) indent.
TEST(RtfReader, RowEdgesFarOutStayInOrder) {
  const char* const rows[] = {
      "\\trowd\\trleft2147483647\\cellx100\\pard\\intbl a\\cell\\row",
      "\\trowd\\trleft-2147483648\\cellx-2147483648\\pard\\intbl a\\cell b\\cell\\row",
      "\\trowd\\cellx2147483647\\pard\\intbl a\\cell b\\cell c\\cell\\row",
      "\\trowd\\trleft2000000000\\cellx2147483647\\cellx-5\\pard\\intbl a\\cell b\\cell c\\cell\\row",
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    const auto d = read_ok(std::string("{\\rtf1\\ansi") + row + "}");
    const Row& r = std::get<Row>(d.blocks[0]);
    EXPECT_GE(r.props.left, -rtf::kMaxPageTwips);
    EXPECT_LE(r.props.left, rtf::kMaxPageTwips);
    ASSERT_EQ(r.props.cells.size(), r.cells.size());
    int prev = r.props.left;
    for (const auto& c : r.props.cells) {
      EXPECT_GT(c.right, prev);
      EXPECT_LE(c.right, prev + rtf::kMaxPageTwips);
      prev = c.right;
    }
  }
}

// A paragraph's lengths at the ends of the number range, or past them (the
// reader takes a number that long as the range's end), are held where the
// layout can negate and scale them: indents, tab stops and a row's gap
// within a page width, spacing and line spacing within the tallest layout;
// lengths within that stay as written. An exact line spacing is laid out as
// an exact height.
TEST(RtfReader, LengthsFarOutAreHeldWhereTheLayoutCanTakeThem) {
  constexpr int kPage = rtf::kMaxPageTwips, kTall = rtf::kMaxSpacingTwips;
  struct Case {
    const char* words;
    std::function<void(rtf::ParaProps&)> as_read;
  };
  const Case cases[] = {
      {"\\sl-2147483648", [](rtf::ParaProps& p) { p.line = -kTall; }},
      {"\\sl-24010100013", [](rtf::ParaProps& p) { p.line = -kTall; }},
      {"\\sl2147483647\\slmult1", [](rtf::ParaProps& p) { p.line = kTall, p.line_multiple = true; }},
      {"\\sl-2000000", [](rtf::ParaProps& p) { p.line = -2000000; }},
      {"\\sb2147483647\\sa41943030", [](rtf::ParaProps& p) { p.before = kTall, p.after = 41943030; }},
      {"\\li-2147483648\\ri2147483647\\fi-99999999999",
       [](rtf::ParaProps& p) { p.left = -kPage, p.right = kPage, p.first = -kPage; }},
      {"\\li31680\\fi-31680", [](rtf::ParaProps& p) { p.left = kPage, p.first = -kPage; }},
      {"\\tx2147483647\\tx-2147483648\\tx720", [](rtf::ParaProps& p) { p.tabs = {kPage, -kPage, 720}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const auto d = read_ok(std::string("{\\rtf1\\ansi\\pard") + c.words + " x\\par}");
    rtf::ParaProps want;
    c.as_read(want);
    const auto ps = paragraphs(d);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_TRUE(ps[0]->props == want);
    std::unique_ptr<QTextDocument> doc(new_text_document());
    build_document(d, doc.get());
    const QTextBlockFormat f = doc->begin().blockFormat();
    if (want.line < 0) {
      EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::FixedHeight);
      EXPECT_DOUBLE_EQ(f.lineHeight(), -want.line / double(kTwipsPerPixel));
    }
  }
  const auto row = read_ok("{\\rtf1\\ansi\\trowd\\trgaph2147483647\\cellx1000\\pard\\intbl a\\cell\\row}");
  EXPECT_EQ(std::get<Row>(row.blocks[0]).props.gap, kPage);
}

// The PNG signature and a header chunk of w x h (the reader checks no more).
std::string png_header_hex(uint32_t w, uint32_t h) {
  char hex[80];
  std::snprintf(hex, sizeof hex, "89504e470d0a1a0a0000000d49484452%08x%08x0806000000%08x", w, h, 0u);
  return hex;
}

// A picture whose data hold what its header claims is shown; any other is
// kept as left out, with the room it was given, so that it is told (a
// metafile's \picw is in hundredths of a millimetre). A stray digit at the
// end of a picture's data is not taken into the next one's.
TEST(RtfReader, PicturesAreCheckedAgainstTheirData) {
  struct Case {
    const char* name;
    std::string pict;
    std::vector<bool> left_out;  // for each picture read
    int shown_w, shown_h;        // the first one's
  };
  const std::string dib = dib_hex(10, 4, 4);
  const Case cases[] = {
      {"a whole 1-bit DIB", "{\\pict\\dibitmap0\\picw10\\pich4\\picwgoal150\\pichgoal60 " + dib + "}", {false}, 150, 60},
      {"goal sizes absent: 15 twips a pixel", "{\\pict\\dibitmap0 " + dib + "}", {false}, 150, 60},
      {"scaled", "{\\pict\\dibitmap0\\picscalex200\\picscaley50 " + dib + "}", {false}, 300, 30},
      {"a stray digit, then a picture", "{\\pict\\dibitmap0 " + dib + "0}{\\pict\\dibitmap0 " + dib + "}", {false, false}, 150, 60},
      {"rows missing from the data", "{\\pict\\dibitmap0\\picw10\\pich4 " + dib_hex(10, 4, 3) + "}", {true}, 150, 60},
      {"a header claiming a huge picture", "{\\pict\\dibitmap0\\picwgoal300\\pichgoal200 " + dib_hex(30000, 30000, 1) + "}", {true}, 300, 200},
      {"a metafile", "{\\pict\\wmetafile8\\picw2540\\pich1270 0102}", {true}, 1440, 720},
      {"an EMF", "{\\pict\\emfblip\\picw5080\\pich2540\\picwgoal1440\\pichgoal720 0102}", {true}, 1440, 720},
      {"a PNG without its header", "{\\pict\\pngblip 89504e47}", {true}, 1, 1},
      {"a PNG of 12000 x 9000 (a phone photo)", "{\\pict\\pngblip " + png_header_hex(12000, 9000) + "}", {false}, 180000, 135000},
      {"a PNG of 20000 x 20000", "{\\pict\\pngblip\\picw20000\\pich20000 " + png_header_hex(20000, 20000) + "}", {true}, 300000, 300000},
      {"binary data", "{\\pict\\dibitmap0\\bin3 abc}", {true}, 1, 1},
      {"a JPEG frame of 1 x 1", "{\\pict\\jpegblip ffd8ffc0000b080001000101011100}", {false}, 15, 15},
      {"a JPEG wider than the limit", "{\\pict\\jpegblip ffd8ffc0000b080001ffff01011100}", {true}, 1, 1},
  };
  // Each case on its own: a failed assertion ends only its case.
  const auto check = [](const Case& c) {
    const auto d = read_ok("{\\rtf1\\ansi x" + c.pict + "y\\par}");
    ASSERT_EQ(d.pictures.size(), c.left_out.size());
    EXPECT_EQ(all_text(d), u"xy|");
    for (size_t i = 0; i < d.pictures.size(); ++i) EXPECT_EQ(d.pictures[i].left_out, c.left_out[i]) << i;
    EXPECT_EQ(d.pictures[0].shown_w(), c.shown_w);
    EXPECT_EQ(d.pictures[0].shown_h(), c.shown_h);
    if (c.left_out.size() > 1) {
      EXPECT_EQ(d.pictures[1].data, d.pictures[0].data);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

TEST(RtfReader, DeepNestingIsBounded) {
  std::string s = "{\\rtf1\\ansi a";
  for (int i = 0; i < 100000; ++i) s += "{";
  s += "deep";
  for (int i = 0; i < 100000; ++i) s += "}";
  s += "b\\par}";
  const auto d = read_ok(s);
  // Groups beyond the limit are skipped whole; the text after them stays.
  const std::u16string t = all_text(d);
  EXPECT_EQ(t.front(), u'a');
  EXPECT_EQ(t.substr(t.size() - 2), u"b|");
}

// ---- the writer ----

std::string rtf_of_box(const std::string& in) {
  RichTextBox box;
  box.set_text_rtf(in);
  return box.text_rtf();
}

TEST(RtfWriter, WritingWhatWasReadIsStable) {
  std::vector<std::pair<std::string, std::string>> docs = {
      {"ordinary", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Courier New;}}"
                   "{\\colortbl ;\\red200\\green0\\blue0;}\\pard\\qj\\li360\\fi-360 First \\b bold\\b0 , "
                   "\\i italic\\i0 , \\ul under\\ulnone , \\strike gone\\strike0 , x\\super 2\\nosupersub , "
                   "\\cf1 red\\cf0 , {\\f1 mono}\\par\\pard\\sl-400\\slmult0\\tx1440 tab\\tab stop\\par"
                   "\\pard\\qj\\tx720 justified\\tab after a tab\\par"
                   "\\page after the break \\u20320? \\'e9\\par}"},
      {"table first", "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row\\pard z\\par}"},
      {"two tables", "{\\rtf1\\ansi\\trowd\\cellx1000\\pard\\intbl a\\cell\\row\\trowd\\cellx3000\\cellx5000\\pard"
                     "\\intbl b\\cell c\\cell\\row\\pard\\par}"},
      {"empty", "{\\rtf1\\ansi}"},
      {"empty lines", "{\\rtf1\\ansi\\fs8\\par\\fs40\\par}"},
      {"picture", "{\\rtf1\\ansi a{\\pict\\dibitmap0\\picw10\\pich4\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes4"
                  "\\picwgoal150\\pichgoal60 " + dib_hex(10, 4, 4) + "}b\\par}"},
  };
  SheetRecipe dm;
  dm.format = 1;
  for (int i = 0; i < 4; ++i) dm.slot_data.push_back(slot_text(i, 80));
  dm.list = sample_list(12);
  docs.emplace_back("Data Matrix sheet", make_sheet(dm).rtf);
  SheetRecipe pdf = dm;
  pdf.format = 2;
  docs.emplace_back("PDF417 sheet", make_sheet(pdf).rtf);
  const auto justified = [](const std::string& rtf) {
    int n = 0;
    for (const auto& block : read_ok(rtf).blocks)
      if (const auto* p = std::get_if<rtf::Paragraph>(&block)) n += p->props.align == rtf::Align::Justify;
    return n;
  };
  for (const auto& [name, in] : docs) {
    const std::string once = rtf_of_box(in);
    EXPECT_EQ(rtf_of_box(once), once) << name;
    EXPECT_EQ(justified(once), justified(in)) << name;
  }
}

TEST(RtfWriter, KeepsWhatTheBoxHolds) {
  SheetRecipe dm;
  for (int i = 0; i < 2; ++i) dm.slot_data.push_back(slot_text(i, 60));
  dm.list = sample_list(3);
  const Sheet sheet = make_sheet(dm);
  RichTextBox a, b;
  a.set_text_rtf(sheet.rtf);
  b.set_text_rtf(a.text_rtf());
  EXPECT_EQ(a.text(), b.text());
  EXPECT_EQ(a.document()->blockCount(), b.document()->blockCount());
  // The pictures go out byte for byte.
  const auto in = read_ok(sheet.rtf), out = read_ok(a.text_rtf());
  ASSERT_EQ(out.pictures.size(), in.pictures.size());
  for (size_t i = 0; i < in.pictures.size(); ++i) {
    EXPECT_EQ(out.pictures[i].data, in.pictures[i].data);
    EXPECT_EQ(out.pictures[i].shown_w(), in.pictures[i].shown_w());
    EXPECT_EQ(out.pictures[i].shown_h(), in.pictures[i].shown_h());
  }
}

// Every picture goes back as it was read: a phone photo over the former
// pixel bound as the PNG it is, and those left out (metafiles, data that
// fail their check) under their own kind words with their data and sizes,
// so that they are left out, and told, again.
TEST(RtfWriter, PicturesGoBackAsTheyWereRead) {
  const std::string in = "{\\rtf1\\ansi a{\\pict\\emfblip\\picw5080\\pich2540\\picwgoal1440\\pichgoal720 0102}"
                         "{\\pict\\wmetafile8\\picw2540\\pich1270 0304}{\\pict\\pngblip\\picw12000\\pich9000 " +
                         png_header_hex(12000, 9000) + "}{\\pict\\dibitmap0\\picw10\\pich4\\picscalex200 " +
                         dib_hex(10, 4, 3) + "}b\\par}";
  const auto read = read_ok(in), back = read_ok(rtf_of_box(in));
  ASSERT_EQ(read.pictures.size(), 4u);
  ASSERT_EQ(back.pictures.size(), read.pictures.size());
  for (size_t i = 0; i < read.pictures.size(); ++i) {
    SCOPED_TRACE(i);
    const rtf::Picture &a = read.pictures[i], &b = back.pictures[i];
    EXPECT_EQ(b.left_out, a.left_out);
    EXPECT_EQ(b.kind_word, a.kind_word);
    EXPECT_EQ(b.data, a.data);
    EXPECT_EQ(b.shown_w(), a.shown_w());
    EXPECT_EQ(b.shown_h(), a.shown_h());
  }
  EXPECT_EQ(back.pictures[0].kind_word, "emfblip");
  EXPECT_EQ(back.pictures[1].kind_word, "wmetafile8");
  EXPECT_FALSE(back.pictures[2].left_out);
  EXPECT_TRUE(back.pictures[3].left_out);
}

// A cell's indents are held within it where they would carry its lines
// past it (a first line hanging left of it, a left indent wider than it, a
// negative right indent), and written back as they were read.
TEST(RtfWriter, ACellsIndentsHeldInItGoBackAsRead) {
  RichTextBox box;
  box.set_text_rtf("{\\rtf1\\ansi\\trowd\\trgaph108\\cellx1500\\cellx3000\\cellx4500\\pard\\intbl\\fi-720 a b\\cell"
                   "\\pard\\intbl\\li1600 c d\\cell\\pard\\intbl\\ri-200 e f\\cell\\row\\pard\\par}");
  const QTextBlock first = box.document()->begin().next();  // after the block before the table
  const QTextBlockFormat hanging = first.blockFormat(), wide = first.next().blockFormat(),
                         past = first.next().next().blockFormat();
  EXPECT_EQ(hanging.textIndent() + hanging.leftMargin(), 0);
  EXPECT_LT(wide.leftMargin(), 1284 / 15.0 - 5);  // the cell's room less a glyph's
  EXPECT_EQ(past.rightMargin(), 0);
  const std::string out = box.text_rtf();
  for (const std::string word : {"\\fi-720", "\\li1600", "\\ri-200"}) {
    const size_t at = out.find(word);
    EXPECT_TRUE(at != std::string::npos && !std::isdigit(static_cast<unsigned char>(out[at + word.size()]))) << word;
  }
}

TEST(RtfWriter, TextThatIsNotRtfGoesInAsPlainText) {
  RichTextBox box;
  box.set_text_rtf("just {text}");
  EXPECT_EQ(box.text(), QStringLiteral("just {text}"));
}

// ---- sheets against unrtf ----

// The box's text and unrtf's, blanks and line ends aside; the sheet's bullet
// (Wingdings 'l', which unrtf leaves as the letter) counts as 'l'.
void expect_same_text_as_unrtf(const fs::path& sheet, const fs::path& scratch) {
  RichTextBox box;
  ASSERT_TRUE(box.load_file(QString::fromStdString(sheet.string()))) << sheet;
  QString ours = box.text();
  ours.replace(QChar(0x25CF), u'l');
  const UnrtfText theirs = unrtf_text(sheet, scratch);
  EXPECT_EQ(squeeze(ours.toStdString()), squeeze(theirs.text)) << sheet;
  int pictures = 0;
  for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (is_picture(it.fragment().charFormat())) pictures += it.fragment().length();
  EXPECT_EQ(pictures, theirs.pictures) << sheet;
}

TEST(SheetText, FixturesReadAsUnrtfReadsThem) {
  kv::test::sheets::ScratchDir dir;
  int serial = 0;
  for (int format = 0; format <= 3; ++format) {
    for (int n : {1, 4}) {
      SheetRecipe recipe;
      recipe.format = format;
      for (int i = 0; i < n; ++i) recipe.slot_data.push_back(slot_text(i, 40 + 30 * i));
      recipe.list = sample_list(n == 1 ? 40 : 5);
      recipe.model_mode = n == 4;
      recipe.default_mode = format % 2;
      const Sheet sheet = make_sheet(recipe);
      const fs::path file = dir.file("sheet" + std::to_string(++serial) + ".rtf");
      write_sheet(file, sheet);
      expect_same_text_as_unrtf(file, dir.path() / ("u" + std::to_string(serial)));
    }
  }
}

// Sheets of the generator's own writers, and every *.rtf of the folder
// KESTRAVON_TEST_SHEETS names.
TEST(SheetText, SheetsOfAFolderReadAsUnrtfReadsThem) {
  kv::test::sheets::ScratchDir dir;
  std::vector<fs::path> files = write_generator_sheets(dir.path());
  if (const char* folder = std::getenv("KESTRAVON_TEST_SHEETS"); folder && *folder) {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".rtf") files.push_back(e.path());
  }
  int serial = 0;
  for (const fs::path& file : files) expect_same_text_as_unrtf(file, dir.path() / ("u" + std::to_string(++serial)));
}

}  // namespace

}  // namespace docuvio::test
