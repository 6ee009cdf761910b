// FormatRange, pagination and page pictures of sheets, and printing to PDF
// read back with pdfinfo, pdftoppm and ZXingReader.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QtMath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "docuvio/core/format_range.h"
#include "docuvio/core/print_preview.h"
#include "docuvio/core/rich_text_box.h"
#include "docuvio/core/text_document.h"
#include "sheet_fixture.h"
#include "support.h"

namespace docuvio::test {

namespace {

namespace fs = std::filesystem;
using kv::test::sheets::ScratchDir;

constexpr int kW = 11930, kH = 16860;

std::vector<PageEntry> pages_of(RichTextBox& box) { return paginate(*box.document(), kW, kH, Margins{}); }

std::string lines(int n, const char* word) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(word) + " " + std::to_string(i) + "\\par ";
  return s;
}

TEST(Pagination, OnePageAndChainedPages) {
  RichTextBox box;
  box.set_text_rtf("{\\rtf1\\ansi Hello\\par world\\par}");
  const auto one = pages_of(box);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].page, 1);
  EXPECT_EQ(one[0].first_char, 0);
  EXPECT_EQ(one[0].next_char, -1);
  EXPECT_GT(one[0].height, 0);
  EXPECT_LT(one[0].height, 2 * 300);  // two lines of 12 points

  box.set_text_rtf("{\\rtf1\\ansi one\\page two\\par\\page three\\par}");
  const auto three = pages_of(box);
  ASSERT_EQ(three.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(three[i].page, i + 1);
  EXPECT_EQ(three[0].first_char, 0);
  EXPECT_EQ(three[0].next_char, three[1].first_char);
  EXPECT_EQ(three[1].next_char, three[2].first_char);
  EXPECT_EQ(three[2].next_char, -1);
  EXPECT_EQ(box.text(), QStringLiteral("one\ntwo\nthree"));
  EXPECT_EQ(three[1].first_char, 4);
}

TEST(Pagination, LongTextFillsPagesToTheBottomMargin) {
  RichTextBox box;
  box.set_text_rtf("{\\rtf1\\ansi " + lines(150, "line") + "}");
  const auto pages = pages_of(box);
  ASSERT_GE(pages.size(), 3u);
  const int avail = kH - 2 * 2000;
  for (size_t i = 0; i + 1 < pages.size(); ++i) {
    EXPECT_LE(pages[i].height, avail);
    EXPECT_GT(pages[i].height, avail - 400);  // no room left for another line
  }
  // Every character is on exactly one page.
  EXPECT_EQ(pages.front().first_char, 0);
  for (size_t i = 0; i + 1 < pages.size(); ++i) EXPECT_EQ(pages[i].next_char, pages[i + 1].first_char);
}

// A row taller than a page begins where it meets the page, on the rest of
// the page before it (which it fills) or at a sheet's head, with no blank
// page before it; a page holds no more than its band.
TEST(Pagination, ARowTallerThanAPageBeginsOnThePageItMeets) {
  std::string cell;
  for (int l = 0; l < 120; ++l) cell += "cell line " + std::to_string(l) + (l < 119 ? "\\par " : "");
  const std::string row = "\\trowd\\cellx3000\\cellx6000\\pard\\intbl " + cell + "\\cell b\\cell\\row\\pard after\\par}";
  const int avail = kH - 2 * 2000;
  for (const int before : {0, 5, 30}) {
    SCOPED_TRACE(before);
    RichTextBox box;
    box.set_text_rtf("{\\rtf1\\ansi " + lines(before, "text") + row);
    const auto pages = pages_of(box);
    ASSERT_GE(pages.size(), 3u);
    const int row_first = box.text().indexOf(QStringLiteral("cell line 0"));
    EXPECT_GT(pages[0].next_char, row_first);
    EXPECT_GT(pages[0].height, avail - 400);
    for (const PageEntry& p : pages) EXPECT_LE(p.height, avail);
  }
}

TEST(Pagination, EmptyDocumentHasNoPage) {
  RichTextBox box;
  EXPECT_TRUE(pages_of(box).empty());
  box.set_text_rtf("{\\rtf1\\ansi}");
  EXPECT_TRUE(pages_of(box).empty());
  box.set_text_rtf("not a sheet");
  EXPECT_EQ(pages_of(box).size(), 1u);  // plain text still shows
}

TEST(FormatRange, MeasuresWithinTheRangeAndTheRectangle) {
  RichTextBox box;
  box.set_text_rtf("{\\rtf1\\ansi " + lines(40, "row") + "}");
  QTextDocument& doc = *box.document();
  FormatRange fr;
  fr.rc = {1440, 2000, 10490, 2000 + 1000};  // room for about three lines
  fr.rc_page = {0, 0, kW, kH};
  const int next = format_range(doc, fr);
  EXPECT_GT(next, 0);
  EXPECT_LE(fr.rc.bottom, 3000);
  EXPECT_GT(fr.rc.bottom, 2000 + 1000 - 300);
  // A range that ends early stops there.
  FormatRange limited = fr;
  limited.rc.bottom = kH;
  limited.cp_max = next;
  EXPECT_EQ(format_range(doc, limited), next);
  // Beyond the end nothing is laid out.
  FormatRange past = fr;
  past.cp_min = box.length();
  EXPECT_EQ(format_range(doc, past), box.length());
  EXPECT_EQ(past.rc.bottom, past.rc.top);
  format_range_done(doc);
}

TEST(FormatRange, RendersTheRangeOnly) {
  RichTextBox box;
  box.set_text_rtf("{\\rtf1\\ansi\\fs40 top\\par\\page second\\par}");
  const auto pages = pages_of(box);
  ASSERT_EQ(pages.size(), 2u);
  QImage first = blank_page_picture(kW, kH), second = blank_page_picture(kW, kH);
  {
    ImageTarget t(first);
    render_page(*box.document(), pages[0], QSize(kW, kH), t, Margins{});
  }
  {
    ImageTarget t(second);
    render_page(*box.document(), pages[1], QSize(kW, kH), t, Margins{});
  }
  EXPECT_EQ(first.size(), QSize(795, 1124));  // 15 twips a pixel
  // Text lies inside the margins, in the first line's band.
  const QRect band(1440 / 15, 2000 / 15, 9000 / 15, 30);
  EXPECT_GT(dark_pixels(first, band), 50);
  EXPECT_GT(dark_pixels(second, band), 50);
  EXPECT_EQ(dark_pixels(first, QRect(0, 0, 795, 2000 / 15 - 1)), 0);
  EXPECT_EQ(dark_pixels(first, QRect(0, 2000 / 15 + 40, 795, 900)), 0);
}

// Sheets of every format and size paginate into the pages they number.
TEST(Pagination, SheetsPaginateIntoTheirPages) {
  struct Case {
    int format;
    int pictures;
    int settings;
    bool list;
    int per_tab = 9;  // settings a tab title leads
  };
  // Full list pages of every shape: a title per row (18 titles a page),
  // a title per two or four rows, one tab ending two lines short of the page.
  const Case cases[] = {
      {0, 1, 3, true},     {0, 3, 0, false},    {0, 7, 40, true},   {1, 2, 36, true},   {1, 3, 35, true},
      {1, 6, 80, true},    {1, 5, 10, false},   {2, 1, 5, true},    {2, 4, 72, true},   {3, 3, 20, true},
      {3, 8, 2, true},     {1, 15, 150, true},  {1, 1, 60, true, 1}, {1, 4, 40, true, 2}, {0, 2, 100, true, 4},
      {2, 3, 70, true, 6}, {1, 1, 70, true, 34}, {3, 2, 90, true, 35},
  };
  for (const Case& c : cases) {
    SheetRecipe recipe;
    recipe.format = c.format;
    for (int i = 0; i < c.pictures; ++i) recipe.slot_data.push_back(slot_text(i, 60 + 17 * i));
    recipe.list = sample_list(c.settings, c.per_tab);
    recipe.list_included = c.list;
    const Sheet sheet = make_sheet(recipe);
    RichTextBox box;
    box.set_text_rtf(sheet.rtf);
    const auto pages = pages_of(box);
    EXPECT_EQ(static_cast<int>(pages.size()), sheet.pages)
        << "format " << c.format << ", " << c.pictures << " pictures, " << c.settings << " settings, " << c.per_tab
        << " a tab";
    EXPECT_EQ(sheet_page_total(box.text().toStdString()), sheet.pages);
  }
}

// Sheets of the generator's own writers, and those of the folder
// KESTRAVON_TEST_SHEETS names: the page count each states.
TEST(Pagination, SheetsOfAFolderPaginateIntoTheirPages) {
  ScratchDir dir;
  std::vector<fs::path> files = write_generator_sheets(dir.path());
  if (const char* folder = std::getenv("KESTRAVON_TEST_SHEETS"); folder && *folder) {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".rtf") files.push_back(e.path());
  }
  for (const fs::path& file : files) {
    RichTextBox box;
    ASSERT_TRUE(box.load_file(QString::fromStdString(file.string()))) << file;
    const int stated = sheet_page_total(box.text().toStdString());
    EXPECT_GT(stated, 0) << file;
    EXPECT_EQ(static_cast<int>(pages_of(box).size()), stated) << file;
  }
}

// A dark picture shown at `goal_w` x `goal_h` twips, drawn from 16 x 60 pixels.
std::string picture_shown_at(int goal_w, int goal_h) {
  QImage dark(16, 60, QImage::Format_RGB32);
  dark.fill(Qt::darkBlue);
  QByteArray png;
  QBuffer buffer(&png);
  EXPECT_TRUE(buffer.open(QIODevice::WriteOnly) && dark.save(&buffer, "PNG"));
  return "{\\pict\\pngblip\\picw16\\pich60\\picwgoal" + std::to_string(goal_w) + "\\pichgoal" + std::to_string(goal_h) +
         " " + png.toHex().toStdString() + "}";
}

// A picture larger than the page's band is shown smaller, keeping its
// proportions, as large as its line lets it: on the page, the words beside
// it with it, nothing past the band's foot or its right edge. The file keeps
// the picture's own size.
TEST(FormatRange, APictureLargerThanTheBandIsShownInIt) {
  struct Case {
    const char* name;
    int w, h;  // twips
  };
  const Case cases[] = {{"taller than a page", 4320, 16200},
                        {"wider than the band", 12960, 2880},
                        {"both", 14400, 28800},
                        {"as tall as the band", 4320, kH - 4000}};
  const QRect band(1440 / 15, 2000 / 15, (kW - 2880) / 15, (kH - 4000) / 15);  // pixels of the page picture
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RichTextBox box;
    box.set_text_rtf("{\\rtf1\\ansi\\fs24 Before\\par left " + picture_shown_at(c.w, c.h) + " right\\par After\\par}");
    const auto pages = pages_of(box);
    std::vector<PlacedPicture> placed;
    for (const PageEntry& e : pages) {
      EXPECT_LE(e.height, kH - 4000) << "page " << e.page;
      QImage page = blank_page_picture(kW, kH);
      {
        ImageTarget target(page);
        render_page(*box.document(), e, QSize(kW, kH), target, Margins{});
      }
      EXPECT_EQ(dark_pixels(page, QRect(band.right() + 1, 0, page.width() - band.right() - 1, page.height())), 0);
      EXPECT_EQ(dark_pixels(page, QRect(0, band.bottom() + 1, page.width(), page.height() - band.bottom() - 1)), 0);
      for (const PlacedPicture& p : pictures_in_range(*box.document(), page_request(e, QSize(kW, kH), Margins{}))) {
        EXPECT_GT(dark_pixels(page, QRect(p.rect.left / 15 + 2, p.rect.top / 15 + 2, 4, 4)), 0);
        placed.push_back(p);
      }
    }
    ASSERT_EQ(placed.size(), 1u);
    const TwipRect r = placed[0].rect;
    EXPECT_GE(r.left, 1440);
    EXPECT_LE(r.right, kW - 1440);
    EXPECT_GE(r.top, 2000);
    EXPECT_LE(r.bottom, kH - 2000);
    EXPECT_NEAR(double(r.width()) / r.height(), double(c.w) / c.h, 0.01 * c.w / c.h);
    // Smaller by no more than its line needs.
    EXPECT_GT(std::max(r.width() / (kW - 2880.0), r.height() / (kH - 4000.0)), 0.97);
    EXPECT_NE(box.text_rtf().find("\\picwgoal" + std::to_string(c.w) + "\\pichgoal" + std::to_string(c.h)),
              std::string::npos);
  }
}

// A picture taller than its line of an exact height is shown cut to the
// line's room, its foot on the baseline: nothing of it above its line, over
// the line before it or above the page's band.
TEST(FormatRange, APictureTallerThanItsLineOfAnExactHeightIsCutToIt) {
  for (const bool head : {true, false}) {
    SCOPED_TRACE(head ? "at the head of the page" : "below a line");
    RichTextBox box;
    box.set_text_rtf(std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ") +
                     (head ? "" : "\\qr Before\\par\\pard ") + "\\sl-423\\slmult0 " + picture_shown_at(1440, 2880) +
                     " right\\par}");
    const auto pages = pages_of(box);
    ASSERT_EQ(pages.size(), 1u);
    QImage page = blank_page_picture(kW, kH);
    {
      ImageTarget t(page, QSize(kW, kH));
      render_page(*box.document(), pages[0], QSize(kW, kH), t, Margins{});
    }
    QTextDocument& doc = *box.document();
    const QTextBlock line = doc.findBlock(static_cast<int>(doc.toRawText().indexOf(QChar::ObjectReplacementCharacter)));
    const int top = qFloor(2000 / 15.0 + doc.documentLayout()->blockBoundingRect(line).top());
    const int left = 1440 / 15, width = 1440 / 15;  // the picture's columns, clear of the text
    EXPECT_EQ(dark_pixels(page, QRect(left, 0, width, top - 1)), 0);
    EXPECT_GT(dark_pixels(page, QRect(left, top + 1, width, 20)), width * 19);
  }
}

TEST(FormatRange, PicturesSitWhereTheLayoutPutsThem) {
  SheetRecipe recipe;
  recipe.format = 1;
  for (int i = 0; i < 3; ++i) recipe.slot_data.push_back(slot_text(i, 50));
  const Sheet sheet = make_sheet(recipe);
  RichTextBox box;
  box.set_text_rtf(sheet.rtf);
  const auto pages = pages_of(box);
  QImage page = blank_page_picture(kW, kH);
  ImageTarget target(page);
  const FormatRange fr = page_request(pages[0], QSize(kW, kH), Margins{});
  render_page(*box.document(), pages[0], QSize(kW, kH), target, Margins{});
  const auto placed = pictures_in_range(*box.document(), fr);
  ASSERT_EQ(placed.size(), 3u);
  for (const PlacedPicture& p : placed) {
    EXPECT_EQ(p.rect.width(), 146 * 15);
    EXPECT_EQ(p.rect.height(), 146 * 15);
    // Centred on the line; the picture's own white margin, then dark modules.
    EXPECT_NEAR((p.rect.left + p.rect.right) / 2, (1440 + kW / 15 * 15 - 1440) / 2, 30);
    const QRect px(p.rect.left / 15, p.rect.top / 15, p.rect.width() / 15, p.rect.height() / 15);
    EXPECT_GT(dark_pixels(page, px.adjusted(2, 2, -2, -2)), px.width() * px.height() / 4);
    // Nothing beside it or just below it.
    EXPECT_EQ(dark_pixels(page, QRect(px.left() - 4, px.top(), 3, px.height())), 0);
    EXPECT_EQ(dark_pixels(page, QRect(px.right() + 2, px.top(), 3, px.height())), 0);
    EXPECT_EQ(dark_pixels(page, QRect(px.left(), px.bottom() + 2, px.width(), 3)), 0);
  }
}

// Lines of an exact height smaller than their font's reach below their
// place: the last line of a page is drawn whole, its descenders below the
// band the page measured, and the next page begins with the next line,
// nothing of the line before it.
TEST(FormatRange, APageDrawsItsLastLineWhole) {
  std::string words;
  for (int i = 0; i < 700; ++i) words += i % 2 ? "gypsy " : "jaggy ";
  RichTextBox box;
  box.set_text_rtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\sl-200\\slmult0\\fs28 " + words + "\\par}");
  const auto pages = pages_of(box);
  ASSERT_GE(pages.size(), 2u);
  QImage first = blank_page_picture(kW, kH), second = blank_page_picture(kW, kH);
  {
    ImageTarget t(first, QSize(kW, kH));
    render_page(*box.document(), pages[0], QSize(kW, kH), t, Margins{});
  }
  {
    ImageTarget t(second, QSize(kW, kH));
    render_page(*box.document(), pages[1], QSize(kW, kH), t, Margins{});
  }
  const int bottom = (2000 + pages[0].height) / 15;
  EXPECT_GT(dark_pixels(first, QRect(0, bottom + 1, 795, 6)), 20);
  EXPECT_EQ(dark_pixels(first, QRect(0, bottom + 12, 795, 80)), 0);
  EXPECT_EQ(dark_pixels(second, QRect(0, 0, 795, 2000 / 15 - 8)), 0);
}

// A table at the head of a page keeps its top border: the border lies
// across the first row's edge, half of it above the page's band.
TEST(FormatRange, ATableAtTheHeadOfAPageKeepsItsTopBorder) {
  const std::string cell =
      "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ";
  for (int r = 0; r < 3; ++r)
    rtf += "\\trowd\\trgaph108" + cell + "\\cellx4000" + cell + "\\cellx8000\\pard\\intbl a\\cell b\\cell\\row ";
  RichTextBox box;
  box.set_text_rtf(rtf + "\\pard\\par}");
  const auto pages = pages_of(box);
  ASSERT_EQ(pages.size(), 1u);
  QImage page = blank_page_picture(kW, kH);
  {
    ImageTarget t(page, QSize(kW, kH));
    render_page(*box.document(), pages[0], QSize(kW, kH), t, Margins{});
  }
  // The darkest of the page's first pixel rows is a line across the table.
  int widest = 0;
  for (int y = 2000 / 15 - 2; y <= 2000 / 15 + 1; ++y)
    widest = std::max(widest, dark_pixels(page, QRect(0, y, 795, 1)));
  EXPECT_GT(widest, (8000 - 1440) / 15 * 9 / 10);
}

// ---- long unbroken paragraphs ----

struct LineRecord {
  int start = 0, length = 0;
  qreal width = 0;
  bool operator==(const LineRecord&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LineRecord& l) {
  return os << '{' << l.start << ", " << l.length << ", " << l.width << '}';
}

// Every line of the document as laid out: its first character, its length
// and its width.
std::vector<LineRecord> laid_out_lines(const QTextDocument& doc) {
  std::vector<LineRecord> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QTextLayout* tl = b.layout();
    for (int i = 0; i < tl->lineCount(); ++i) {
      const QTextLine l = tl->lineAt(i);
      out.push_back({b.position() + l.textStart(), l.textLength(), l.naturalTextWidth()});
    }
  }
  return out;
}

// The lines Qt's word wrapping (anywhere where a line holds no boundary)
// gives the same text at the pages' width.
std::vector<LineRecord> word_wrapped_lines(const std::string& rtf) {
  RichTextBox box;
  box.set_text_rtf(rtf);
  QTextDocument& doc = *box.document();
  QTextOption option = doc.defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc.setDefaultTextOption(option);
  doc.setTextWidth((kW - 2 * 1440) / qreal(15));
  (void)doc.documentLayout()->documentSize();
  return laid_out_lines(doc);
}

// A long paragraph without a break wraps where Qt's word wrapping wraps it,
// wherever it stands: the pages' lines against word wrapping's, line for
// line (not their heights: word wrapping makes the lines of a run as tall as
// the tallest text further on in it). Those marked are wrapped anywhere (in
// time that grows with their length); the others keep word wrapping, as a
// paragraph of theirs would wrap otherwise.
TEST(FormatRange, LongUnbrokenParagraphsWrapWhereWordWrappingDoes) {
  std::string run;
  for (int i = 0; i < 3000; ++i) run += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  const std::string words = "Ordinary words stand before the run and after it, ";
  std::string cjk;
  for (int i = 0; i < 300; ++i) cjk += "\\u" + std::to_string(0x4E00 + i % 200) + "?";
  // A 1 x 1 picture of one bit, shown as 300 x 300 twips.
  const std::string picture =
      "{\\pict\\dibitmap0\\picwgoal300\\pichgoal300 "
      "28000000010000000100000001000100000000000000000000000000000000000000000000000000"
      "00000000ffffff0080000000}";
  struct Case {
    const char* name;
    std::string body;
    bool anywhere;
  };
  const Case cases[] = {
      {"all one unbroken run", run + "\\par ", true},
      {"words, then a run, then words", run + "\\par " + words + words + run + words + words + "\\par ", false},
      {"a run in a CJK face", "{\\f1 " + run + "}\\par ", true},
      {"CJK text after a run", run + "\\par {\\f1 " + cjk + "}\\par ", false},
      {"a picture inside the run", run + picture + run + "\\par ", false},
      {"a table cell", "\\trowd\\trgaph60\\cellx3000\\cellx7000\\pard\\intbl x\\cell " + run + "\\cell\\row\\pard ", true},
      {"tabs inside the run", run + "\\tab " + run + "\\tab\\par ", false},
      {"a font change inside the run",
       run.substr(0, 1200) + "{\\b " + run.substr(1200, 900) + "}{\\f1\\fs28 " + run.substr(2100) + "}\\par ", true},
      {"indented and centred", "\\li400\\ri300\\fi700\\qc " + run + "\\par ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 SimSun;}}\\f0\\fs20 " + c.body + "}";
    RichTextBox box;
    box.set_text_rtf(rtf);
    ASSERT_FALSE(pages_of(box).empty());
    EXPECT_EQ(box.document()->defaultTextOption().wrapMode() == QTextOption::WrapAnywhere, c.anywhere);
    const std::vector<LineRecord> lines = laid_out_lines(*box.document());
    EXPECT_GT(lines.size(), 30u);
    EXPECT_EQ(lines, word_wrapped_lines(rtf));
  }
}

// Words around a run far longer than a sheet holds: word wrapping would
// take minutes over it (time that grows with the square of the run), so the
// document stays wrapped anywhere, its words too.
TEST(FormatRange, WordsAroundARunTooLongForWordWrappingAreWrappedAnywhere) {
  std::string run;
  for (int i = 0; i < 160 * 1024; ++i) run += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  const std::string words = "Ordinary words stand before the run and after it, ";
  RichTextBox box;
  box.set_text_rtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + words + words + run + " " + words +
                   "\\par}");
  EXPECT_GT(pages_of(box).size(), 20u);
  EXPECT_EQ(box.document()->defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
}

// ---- printing ----

std::string pdf_pages(const fs::path& pdf) {
  const RunResult r = run_in(pdf.parent_path(), {"pdfinfo", pdf.string()});
  std::smatch m;
  static const std::regex pages("Pages:\\s+([0-9]+)");
  return std::regex_search(r.out, m, pages) ? m[1].str() : "?";
}

// A PDF printer with no unprintable edge, or one of `edge` points.
void pdf_printer(QPrinter& p, const fs::path& file, qreal edge = 0) {
  p.setOutputFormat(QPrinter::PdfFormat);
  p.setOutputFileName(QString::fromStdString(file.string()));
  p.setPageSize(QPageSize(QPageSize::A4));
  p.setPageMargins(QMarginsF(edge, edge, edge, edge), QPageLayout::Point);
  p.setResolution(600);
}

TEST(Print, PagesAsOneJobWithoutABlankPage) {
  ScratchDir dir;
  SheetRecipe recipe;
  recipe.format = 1;
  for (int i = 0; i < 7; ++i) recipe.slot_data.push_back(slot_text(i, 50));
  const Sheet sheet = make_sheet(recipe);
  ASSERT_EQ(sheet.pages, 3);
  RichTextBox box;
  box.set_text_rtf(sheet.rtf);
  const auto pages = pages_of(box);
  ASSERT_EQ(pages.size(), 3u);
  QPrinter printer(QPrinter::HighResolution);
  pdf_printer(printer, dir.file("all.pdf"));
  ASSERT_TRUE(print_pages(*box.document(), pages, QSize(kW, kH), 1, 3, printer, Margins{}));
  EXPECT_EQ(pdf_pages(dir.file("all.pdf")), "3");
  pdf_printer(printer, dir.file("last.pdf"));
  ASSERT_TRUE(print_pages(*box.document(), pages, QSize(kW, kH), 3, 3, printer, Margins{}));
  EXPECT_EQ(pdf_pages(dir.file("last.pdf")), "1");
  EXPECT_FALSE(print_pages(*box.document(), pages, QSize(kW, kH), 3, 2, printer, Margins{}));
}

// Printed symbols decode to their slots: the page at 300 dpi, cut to the
// picture rectangles the layout reports, placed on the paper. On A5 the
// page is drawn smaller, its symbols too.
TEST(Print, PrintedSymbolsDecodeToTheirSlots) {
  ScratchDir dir;
  struct Paper {
    QPageSize::PageSizeId size;
    qreal edge;  // points the printer cannot reach
  };
  for (const Paper paper : {Paper{QPageSize::A4, 18}, Paper{QPageSize::A5, 10}}) {
    for (int format : {1, 2}) {
      SCOPED_TRACE(QPageSize(paper.size).name().toStdString() + ", format " + std::to_string(format));
      SheetRecipe recipe;
      recipe.format = format;
      for (int i = 0; i < 5; ++i) recipe.slot_data.push_back(slot_text(i, 40 + 25 * i));
      const Sheet sheet = make_sheet(recipe);
      RichTextBox box;
      box.set_text_rtf(sheet.rtf);
      const auto pages = pages_of(box);
      ASSERT_EQ(pages.size(), 2u);
      const std::string name = std::to_string(paper.size) + "_" + std::to_string(format);
      const fs::path pdf = dir.file("f" + name + ".pdf");
      QPrinter printer(QPrinter::HighResolution);
      pdf_printer(printer, pdf, paper.edge);
      printer.setPageSize(QPageSize(paper.size));
      const auto placed = pictures_in_range(*box.document(), page_request(pages[1], QSize(kW, kH), Margins{}));
      ASSERT_EQ(placed.size(), 2u);  // slots 4 and 5
      PagePlace place;
      {
        PrinterTarget target(printer);
        place = page_place(target, QSize(kW, kH), Margins{});
        target.end();
      }
      ASSERT_TRUE(print_pages(*box.document(), pages, QSize(kW, kH), 2, 2, printer, Margins{}));
      const fs::path stem = dir.file("p" + name);
      const RunResult raster =
          run_in(dir.path(), {"pdftoppm", "-r", "300", "-png", "-singlefile", pdf.string(), stem.string()});
      ASSERT_EQ(raster.status, 0);
      QImage shot(QString::fromStdString(stem.string() + ".png"));
      ASSERT_FALSE(shot.isNull());
      for (size_t k = 0; k < placed.size(); ++k) {
        // Picture rectangles are twips of the page picture; on the paper
        // the edge comes first.
        const TwipRect& r = placed[k].rect;
        const double edge = paper.edge * 20, s = place.scale;
        const double x = edge + place.x + s * (r.left - 1440), y = edge + place.y + s * (r.top - 2000);
        const QRect cut(int(x * 300 / 1440) - 20, int(y * 300 / 1440) - 20, int(r.width() * s * 300 / 1440) + 40,
                        int(r.height() * s * 300 / 1440) + 40);
        const fs::path crop = dir.file("c" + name + "_" + std::to_string(k) + ".png");
        ASSERT_TRUE(shot.copy(cut).save(QString::fromStdString(crop.string())));
        const RunResult read = run_in(
            dir.path(), {"ZXingReader", "-format", format <= 1 ? "DataMatrix" : "PDF417", "-bytes", crop.string()});
        const Bytes want = slot_text(3 + static_cast<int>(k), 40 + 25 * (3 + static_cast<int>(k)));
        EXPECT_EQ(std::string(read.out.begin(), read.out.end()), std::string(want.begin(), want.end()))
            << "picture " << k;
      }
    }
  }
}

// A printed page holds its own lines only. Text, a picture too tall for the
// rest of the first page, a paragraph of a page and a half after a page
// break: the picture is drawn on the second page alone, not also on the
// first and third cut at their edges (where a PDF reader showed a line of
// it), and neither page of the paragraph carries a line of the other.
TEST(Print, APagePrintsNothingOfItsNeighbours) {
  ScratchDir dir;
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && red.save(&buffer, "PNG"));
  std::string wrapped;
  for (int i = 0; i < 800; ++i) wrapped += "gypsy ";
  RichTextBox box;
  box.set_text_rtf("{\\rtf1\\ansi\\fs24 " + lines(30, "line") +
                   "{\\pict\\pngblip\\picw16\\pich16\\picwgoal6000\\pichgoal6000 " + png.toHex().toStdString() +
                   "}\\par\\page " + wrapped + "\\par}");
  const auto pages = pages_of(box);
  ASSERT_EQ(pages.size(), 4u);
  const fs::path pdf = dir.file("pages.pdf");
  QPrinter printer(QPrinter::HighResolution);
  pdf_printer(printer, pdf);
  ASSERT_TRUE(print_pages(*box.document(), pages, QSize(kW, kH), 1, 4, printer, Margins{}));
  // The pages that draw a picture.
  const RunResult list = run_in(dir.path(), {"pdfimages", "-list", pdf.string()});
  ASSERT_EQ(list.status, 0) << list.out;
  std::vector<int> drawn_on;
  std::smatch m;
  static const std::regex row("\\n\\s*([0-9]+)\\s+[0-9]+\\s+image");
  for (auto it = list.out.cbegin(); std::regex_search(it, list.out.cend(), m, row); it = m[0].second)
    drawn_on.push_back(std::stoi(m[1].str()));
  EXPECT_EQ(drawn_on, std::vector<int>{2}) << list.out;
  // Every line printed once: the text of all pages holds each word as often
  // as the sheet does.
  const RunResult text = run_in(dir.path(), {"pdftotext", pdf.string(), "-"});
  ASSERT_EQ(text.status, 0);
  const auto count = [&](const std::string& word) {
    int n = 0;
    for (size_t at = text.out.find(word); at != std::string::npos; at = text.out.find(word, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("line"), 30);
  EXPECT_EQ(count("gypsy"), 800);
}

// ---- every line of a page printed on it, once ----

std::string numbered(int n) {
  char w[8];
  std::snprintf(w, sizeof w, "W%05d", n);
  return w;
}

// Sheets of numbered words: `next` numbers them in the order of the text.
struct WordSheet {
  const char* name;
  std::string rtf;
  bool tables = false;  // the words of a row follow their cells, not the text
  // A row taller than a page whose cells' lines do not line up: each cell
  // goes on over the pages from its own last line that fitted, so a page's
  // words are no longer those between two heights of the text; nor are they
  // where a picture cut to a line of an exact height stands in its line.
  bool cells_cut = false;
  // Rows of cells of numbered words but one: that cell's text printed
  // inside it (expect_text_cells_printed_inside).
  bool text_cells = false;
};

std::vector<WordSheet> word_sheets() {
  std::vector<WordSheet> out;
  int next = 0;
  auto words = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += numbered(next++) + ' ';
    return s;
  };
  const std::string head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ";
  std::string prose = head + "\\fs24 ";
  for (int p = 0; p < 220; ++p) {
    // Numbered words among words of every length: lines that wrap anew at
    // another width break elsewhere.
    for (int w = 0, n = 30 + p % 37; w < n; ++w)
      prose += numbered(next++) + ' ' + std::string(1 + (p * 7 + w * 3) % 11, 'x') + ' ';
    prose += "\\par ";
  }
  out.push_back({"prose over many pages", prose + "}"});
  next = 0;
  // The most lines that still fit on one page.
  const auto one_page = [&](int n) {
    std::string rtf = head + "\\fs24 ";
    for (int i = 0; i < n; ++i) rtf += words(4) + "\\par ";
    return rtf + "}";
  };
  int fill = 1;
  for (;; ++fill) {
    RichTextBox box;
    box.set_text_rtf(one_page(fill + 1));
    next = 0;
    if (pages_of(box).size() > 1) break;
  }
  out.push_back({"a page that fills its page", one_page(fill)});
  next = 0;
  std::string mixed = head;
  for (int p = 0; p < 160; ++p) mixed += "\\fs" + std::to_string(16 + 8 * (p % 5)) + ' ' + words(8 + p % 23) + "\\par ";
  out.push_back({"mixed font sizes", mixed + "}"});
  next = 0;
  // An exact line height smaller than the text's: glyphs reach below their line.
  std::string exact = head + "\\sl-200\\slmult0\\fs28 ";
  for (int p = 0; p < 120; ++p) exact += words(3 + p % 19) + "\\par ";
  out.push_back({"an exact line height smaller than the text", exact + "}"});
  next = 0;
  const std::string row =
      "\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs"
      "\\brdrw10\\cellx3000\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs"
      "\\brdrw10\\cellx6000\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs"
      "\\brdrw10\\cellx9000\\pard\\intbl ";
  std::string table = head + "\\fs22 " + words(20) + "\\par ";
  // Each word numbered after the one before it: one append at a time.
  const auto add_row = [&](std::string& to, std::initializer_list<int> cells) {
    to += row;
    for (int n : cells) {
      to += words(n);
      to += "\\cell ";
    }
    to += "\\row ";
  };
  for (int r = 0; r < 160; ++r) add_row(table, {1 + r % 3, 2 + r % 7, 1 + r % 11});
  table += "\\pard ";
  table += words(20);
  out.push_back({"a table", table + "\\par}", true});
  next = 0;
  std::string tall = head + "\\fs22 ";
  for (int r = 0; r < 12; ++r) add_row(tall, {2, 3, 2});
  tall += row;
  for (int l = 0; l < 130; ++l) {
    tall += words(3);
    if (l < 129) tall += "\\par ";
  }
  tall += "\\cell ";
  tall += words(5);
  tall += "\\cell ";
  tall += words(40);
  tall += "\\cell\\row ";
  for (int r = 0; r < 12; ++r) add_row(tall, {2, 3, 2});
  tall += "\\pard ";
  tall += words(10);
  out.push_back({"a row taller than a page", tall + "\\par}", true});
  // Lines spaced wider than their text: the space below a page's last line
  // may reach past the band.
  for (const char* spacing : {"\\sl600\\slmult0", "\\sl-720\\slmult0"}) {
    next = 0;
    std::string wide = head + spacing + "\\fs24 ";
    for (int p = 0; p < 60; ++p) wide += words(5 + p % 17) + "\\par ";
    out.push_back({spacing[3] == '6' ? "lines at least 30 points apart" : "lines exactly 36 points apart", wide + "}"});
  }
  // Tables wherever they start: after a blank line, right after another
  // table, after lines of an exact height smaller than their text, and
  // paragraphs right after them; each section a little longer than the one
  // before, so that a table's first or last row meets every place of a page.
  const std::string bordered = "\\trowd\\trgaph108\\trbrdrt\\brdrs\\brdrw10\\trbrdrb\\brdrs\\brdrw10"
                               "\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx4000"
                               "\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx8000\\pard\\intbl ";
  const auto table_of = [&](std::string& to, int rows) {
    for (int r = 0; r < rows; ++r) {
      to += bordered + words(1 + r % 3) + "\\cell " + words(2 + r % 4) + "\\cell\\row ";
    }
    to += "\\pard ";
  };
  next = 0;
  std::string after_blank = head + "\\fs24 ";
  for (int s = 0; s < 24; ++s) {
    for (int p = 0; p < 3 + s % 11; ++p) after_blank += words(4 + s % 5) + "\\par ";
    after_blank += "\\par ";
    table_of(after_blank, 3 + s % 4);
    after_blank += words(3) + "\\par ";
  }
  out.push_back({"tables after a blank line", after_blank + "}", true});
  next = 0;
  std::string two_tables = head + "\\fs22 ";
  for (int s = 0; s < 20; ++s) {
    two_tables += words(2 + s % 3) + "\\par ";
    table_of(two_tables, 4 + s % 9);
    table_of(two_tables, 2 + s % 5);
  }
  out.push_back({"a table right after a table", two_tables + words(4) + "\\par}", true});
  next = 0;
  std::string exact_then_table = head;
  for (int s = 0; s < 22; ++s) {
    exact_then_table += s % 2 ? "\\pard\\sl-140\\slmult0\\fs24 " : "\\pard\\sl-200\\slmult0\\fs28 ";
    for (int p = 0; p < 2 + s % 7; ++p) exact_then_table += words(6 + s % 13) + "\\par ";
    exact_then_table += "\\pard\\fs22 ";
    table_of(exact_then_table, 5 + s % 6);
  }
  out.push_back({"tables beside lines of an exact height", exact_then_table + words(4) + "\\par}", true});
  // Rows of cells whose lines do not line up.
  const auto cells_row = [&](std::string& to, const std::vector<std::pair<std::string, int>>& cells, int lines) {
    to += "\\trowd\\trgaph108";
    for (size_t c = 0; c < cells.size(); ++c) to += "\\cellx" + std::to_string(3000 * static_cast<int>(c + 1));
    for (const auto& [format, n] : cells) {
      to += "\\pard\\intbl" + format + ' ';
      for (int l = 0; l < lines; ++l) to += words(n) + (l + 1 < lines ? "\\par " : "");
      to += "\\cell ";
    }
    to += "\\row\\pard ";
  };
  next = 0;
  std::string three = head + "\\fs20 " + words(20) + "\\par ";
  cells_row(three, {{"\\fs20\\sa0", 3}, {"\\fs20\\sa40", 3}, {"\\fs20\\sa90", 3}}, 100);
  out.push_back({"a tall row of paragraphs spaced apart differently", three + words(10) + "\\par}", true, true});
  next = 0;
  std::string sizes = head + "\\fs24 ";
  cells_row(sizes, {{"\\fs24", 3}, {"\\fs30", 2}}, 120);
  out.push_back({"a tall row of two text sizes", sizes + words(10) + "\\par}", true, true});
  next = 0;
  std::string spaced = head + "\\fs24 " + words(60) + "\\par ";
  cells_row(spaced, {{"\\fs20\\sl259\\slmult1", 1}, {"\\fs24\\sl259\\slmult1", 1}}, 70);
  out.push_back({"a tall row of lines spaced 1.08", spaced + words(10) + "\\par}", true, true});
  next = 0;
  // A picture taller than a page (3 x 11.25 inches), two words each side of it on its line.
  std::string picture = head + "\\fs24 ";
  for (int p = 0; p < 30; ++p) picture += words(4) + "\\par ";
  picture += words(2);
  picture += picture_shown_at(4320, 16200) + ' ';
  picture += words(2) + "\\par ";
  for (int p = 0; p < 10; ++p) picture += words(4) + "\\par ";
  out.push_back({"a picture taller than a page, words beside it", picture + "}"});
  // Justified paragraphs with a tab inside a line: the words after it stay
  // inside the margins, in the body and in a row's last cell.
  next = 0;
  std::string justified = head;
  for (int p = 0; p < 40; ++p) {
    justified += "\\pard\\qj\\tx400\\tx2900\\tx7600\\fs" + std::to_string(20 + 2 * (p % 5)) + ' ';
    justified += words(3 + p * 7 % 31) + "\\tab " + words(20 + p % 13) + "\\tab " + words(p % 9) + "\\par ";
  }
  out.push_back({"justified paragraphs with tabs", justified + "}"});
  next = 0;
  std::string justified_cells = head + "\\fs20 ";
  for (int r = 0; r < 30; ++r) {
    justified_cells += "\\trowd\\trgaph108\\cellx2000\\cellx9050\\pard\\intbl " + words(2) + "\\cell\\pard\\intbl\\qj"
                       "\\tx400\\tx2900\\tx5600\\fs" + std::to_string(20 + 2 * (r % 5)) + ' ' + words(4 + r * 5 % 23) +
                       "\\tab " + words(12 + r % 11) + "\\cell\\row ";
  }
  out.push_back({"justified cells with tabs", justified_cells + "\\pard " + words(4) + "\\par}", true});
  // A nested table, as word processors write it: its cells' text has no
  // blank before the cell's end.
  next = 0;
  const auto cell_words = [&](int n) {
    std::string s = words(n);
    s.pop_back();
    return s;
  };
  std::string nested = head + "\\fs22 ";
  for (int r = 0; r < 40; ++r) {
    nested += "\\trowd\\trgaph108\\cellx3000\\cellx9000\\pard\\intbl " + words(2) + "\\cell\\pard\\intbl\\itap2 ";
    nested += cell_words(1 + r % 3) + "\\nestcell " + cell_words(2) + "\\nestcell ";
    nested += "{\\*\\nesttableprops\\trowd\\trgaph108\\cellx2000\\cellx4000\\nestrow}{\\nonesttables\\par}";
    nested += "\\pard\\intbl\\itap1 " + cell_words(1) + "\\cell\\row ";
  }
  out.push_back({"a nested table", nested + "\\pard " + words(4) + "\\par}", true});
  // Pictures taller than their lines of an exact height, in the middle of
  // paragraphs that wrap, on long pages after short ones: Qt places such a
  // line as high as its picture is tall, above the page before.
  next = 0;
  std::string exact_pictures = head + "\\fs24 ";
  for (int s = 0; s < 14; ++s) {
    exact_pictures += words(6) + "\\par\\page ";
    for (int p = 0; p < 5 + s % 6; ++p) exact_pictures += words(6) + "\\par ";
    exact_pictures += "\\pard\\sl-423\\slmult0 " + words(4 + s % 9);
    exact_pictures += picture_shown_at(1000 + 300 * (s % 5), 3000 + 500 * (s % 7)) + ' ';
    exact_pictures += words(14) + "\\par\\pard\\page ";
  }
  out.push_back({"pictures taller than their lines of an exact height", exact_pictures + "}", false, true});
  // Rows taller than a page whose later cells each end in a picture taller
  // than a page, in a line of an exact height smaller than its text, one
  // cell a little lower than the other: the first cell's lines go on
  // beside them.
  next = 0;
  std::string exact_rows = head + "\\fs24 " + words(30) + "\\par ";
  for (int r = 0; r < 4; ++r) {
    exact_rows += "\\trowd\\trgaph108\\cellx3000\\cellx6000\\cellx9000\\pard\\intbl";
    exact_rows += r % 2 ? "\\fs36 " : "\\fs24 ";
    for (int l = 0; l < 60 + 20 * r; ++l) exact_rows += words(2) + "\\par ";
    exact_rows += "\\cell ";
    for (const char* lower : {"", "\\pard\\intbl\\fs4\\par "}) {
      exact_rows += lower;
      for (int l = 0; l < 3 + 7 * r; ++l) exact_rows += "\\pard\\intbl\\fs24 " + words(2) + "\\par ";
      exact_rows += "\\pard\\intbl\\sl-200\\slmult0\\fs28 " + words(1) + picture_shown_at(1000, 27000) + ' ';
      exact_rows += words(4) + "\\cell ";
    }
    exact_rows += "\\row ";
  }
  out.push_back({"tall rows beside pictures in lines of an exact height", exact_rows + "\\pard " + words(10) + "\\par}", true, true});
  // Cells that each hold a picture taller than a page, their lines
  // beginning at different heights: the words of one cell follow its
  // picture, those of another stand on a line Qt makes as tall as the
  // picture that goes on the next line.
  next = 0;
  std::string tall_pictures = head + "\\fs24 ";
  for (int p = 0; p < 11; ++p) tall_pictures += words(4) + "\\par ";
  tall_pictures += "\\trowd\\trgaph0\\cellx2962\\cellx5637\\cellx7908\\pard\\intbl\\fs24\\par ";
  tall_pictures += picture_shown_at(3035, 24581) + "\\par " + words(1) + "\\cell\\pard\\intbl\\fs20\\par ";
  tall_pictures += picture_shown_at(501, 24889) + "\\par " + words(1) + "\\cell\\pard\\intbl\\fs24 " + words(1);
  tall_pictures += picture_shown_at(2029, 16609) + "\\cell\\row\\pard ";
  for (int p = 0; p < 20; ++p) tall_pictures += words(4) + "\\par ";
  out.push_back({"cells each holding a picture taller than a page", tall_pictures + "}", true, true});
  // Narrow first cells: a URL wrapped anywhere, a word of another format
  // after the blank (or the hyphen) that ends its last line, nearly full,
  // so that Qt counts the line wider than the cell for the overhang of that
  // word's glyphs; then a 13-letter word wider than the cell. A numbered
  // word there ends in a digit whose glyph overhangs. Each row a table of
  // its own width.
  next = 0;
  const auto ending_in = [&](char digit) {
    while (numbered(next).back() != digit) ++next;
    return numbered(next++);
  };
  struct NarrowCell {
    int width;
    const char* url;
    const char* format;  // of the word after it
    char digit;          // the numbered word's last, or 0 for `word`
    const char* word = nullptr;
    const char* before = " ";
    const char* after = " ABCDEFGHIJKLM";
    int size = 22;  // half points
  };
  const NarrowCell narrow[] = {
      {1422, "www.wlhdgjjziztcfcunyfhucssu.com", "\\i", '2'},  // as the sheet it was found on
      {1422, "www.rhkkfbnunmadiqwmxczdakjroexuelrji.com", "\\i", '9'},
      {1333, "http://cfaunyfljvfv", "\\b", '4'},
      {1555, "http://frobpapiqztkk", "\\b\\i", '2'},
      {2036, "http://caeraxcmnblopotz", "\\f1\\i", '7'},
      {1370, "http://wptskaoqeoafuzmzdgj", "\\fs16\\i", '3'},
      {1232, "http://gtsgclqfoti", "\\fs18", 0, "Watt"},
      {1435, "http://naavvdcgde", "\\f1", 0, "Watt"},
      {1322, "http://jsovijvwavthanlesimn-", "\\i", '2', nullptr, ""},
      // Tabs whose stops lie past the cell, each then beginning a line: one
      // that begins the paragraph (the default stops), two after a word
      // (stops an inch apart, and the default ones). Qt lays such a tab out
      // to its stop, past the cell.
      {937, "\\tab http://www.kestravon.example/a/b", "\\b0", 0, "Watt"},
      {1531, "\\tx1440\\tx2880 Code\\tab\\tab shop.kestravon.example/products/12345", "\\b0", '6'},
      {930, "Ref\\tab\\tab C:\\\\Users\\\\warehouse\\\\Documents\\\\ZEVO", "\\b0", 0, "Watt"},
      // A second tab after the last stop, where Qt's next default stop lies
      // in the line's last pixel; an italic word after a tab that reaches
      // the last stop, whose glyphs' overhang Qt counts into its line.
      {940, "Ref\\tab\\tab C:\\\\Users\\\\warehouse\\\\Documents\\\\ZEVO", "\\b0", 0, "Watt"},
      {1000, "Bolt M8\\tab {\\i http://qlvjsfoj.example.invalid}", "\\b0", 0, "Watt"},
      // Indented cells whose lines leave no room for a tab past the
      // overhang of the paragraph's fonts: each tab takes what room there
      // is. At sizes whose glyphs each fit the line (Qt widens a column for
      // a glyph wider than its room).
      {700, "\\li360 \\tab 7\\tab c:\\\\users\\\\stock", "\\b0", 0, "bolt", " ", " abcdefghijkl", 18},
      {500, "\\li200 \\tab\\tab c:\\\\users\\\\stock", "\\b0", 0, "bolt", " ", " abcdefghijkl", 12},
      // A tab that would pass the cell after text that nearly reaches the
      // last stop inside it: what follows it begins the next line.
      {1500, "\\tx500\\tx1000\\tx1500 a\\tab b\\tab c\\tab d", "\\b0", '5'},
  };
  std::string narrow_cells = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\\f0\\fs22 ";
  for (const NarrowCell& c : narrow) {
    narrow_cells += "\\trowd\\trgaph108\\cellx" + std::to_string(c.width) + "\\cellx" + std::to_string(c.width + 3000);
    narrow_cells += "\\pard\\intbl\\fs" + std::to_string(c.size) + ' ' + c.url + c.before + '{' + c.format + ' ' +
                    (c.word ? c.word : ending_in(c.digit)) + '}' + c.after + "\\cell\\pard\\intbl\\fs22 " + words(17) +
                    "\\cell\\row ";
  }
  // Rows of several cells. The text of the last cell of four whose edges
  // fall between pixels (Qt places columns at whole pixels): a URL after a
  // right-margin stop, a code after a stop inside the cell. A first line
  // that would hang left of its middle cell, with no left indent as wide
  // (a bullet too). A left indent wider than the last cell.
  struct TextCell {
    std::vector<int> edges;  // each cell's \cellx
    size_t column;           // of the text; the other cells hold numbered words
    const char* text;
    bool bordered = false;   // a gap of 108 twips and borders; else neither
  };
  const TextCell text_cells[] = {
      {{1599, 3292, 4459, 6130}, 3, "\\tx9638\\fs18 \\tab L00001://qlvjsfoj.example.invalid"},
      {{1599, 3292, 4459, 6010}, 3, "\\tx9638\\fs18 \\tab L00002://murrdafxgq.example.invalid"},
      {{1599, 3292, 4459, 5960}, 3, "\\tx1777\\fs18 \\tab ABCDEFGHIJKLMNOPQRST"},
      {{1500, 3000, 4500}, 1, "\\fi-720 Hanging first line text", true},
      {{1500, 3000, 4500}, 1, "\\fi-360\\li0 \\u8226?\\tab Bullet item text", true},
      {{1500, 3000, 4500}, 2, "\\li1600 indent words", true},
  };
  const std::string sides =
      "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
  for (const TextCell& c : text_cells) {
    narrow_cells += c.bordered ? "\\trowd\\trgaph108" : "\\trowd\\trgaph0";
    for (const int edge : c.edges) narrow_cells += (c.bordered ? sides : "") + "\\cellx" + std::to_string(edge);
    for (size_t k = 0; k < c.edges.size(); ++k)
      narrow_cells += "\\pard\\intbl\\fs22 " + (k == c.column ? std::string(c.text) : words(3)) + "\\cell";
    narrow_cells += "\\row ";
  }
  out.push_back(
      {"long words in narrow cells after words of other formats", narrow_cells + "\\pard\\par}", true, false, true});
  return out;
}

// The numbered words of each page of the table, as the screen shows them:
// those whose lines lie from the line of the page's first character down to
// that of the next page's (a row cut between pages holds words of its later
// cells on the first of them).
std::vector<std::vector<std::string>> screen_words(QTextDocument& doc, const std::vector<PageEntry>& pages) {
  QAbstractTextDocumentLayout* L = doc.documentLayout();
  const auto line_top = [&](int position) {
    const QTextBlock b = doc.findBlock(position);
    const QTextLine line = b.layout()->lineForTextPosition(position - b.position());
    return L->blockBoundingRect(b).top() + (line.lineNumber() == 0 ? 0 : line.y());
  };
  std::vector<qreal> starts;
  for (const PageEntry& e : pages) starts.push_back(line_top(e.first_char));
  std::vector<std::vector<std::string>> out(pages.size());
  // One character a position.
  static const QRegularExpression numbered_word(QStringLiteral("W[0-9]{5}"));
  for (auto it = numbered_word.globalMatch(doc.toRawText()); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const qreal y = line_top(static_cast<int>(m.capturedStart()));
    const auto page = std::upper_bound(starts.begin(), starts.end(), y + 1e-3) - starts.begin();
    out[static_cast<size_t>(std::max<std::ptrdiff_t>(page - 1, 0))].push_back(m.captured().toStdString());
  }
  return out;
}

// The numbered words of each page of a PDF in the order they are drawn, and
// those whose middle lies outside the margins' band of their paper.
struct PrintedWords {
  std::vector<std::vector<std::string>> pages;
  std::vector<std::string> outside;
};

// The words of a PDF's pages as pdftotext places them, in points.
struct PrintedBox {
  std::string text;
  double x0, y0, x1, y1;
};
struct PrintedPage {
  double width = 0, height = 0;
  std::vector<PrintedBox> words;
};

std::vector<PrintedPage> printed_boxes(const fs::path& pdf) {
  std::vector<PrintedPage> pages;
  const RunResult boxes = run_in(pdf.parent_path(), {"pdftotext", "-bbox", pdf.string(), "-"});
  EXPECT_EQ(boxes.status, 0);
  static const std::regex paper("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
  static const std::regex box(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<");
  std::string line;
  std::istringstream lines(boxes.out);
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, paper)) {
      pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
    } else if (std::regex_search(line, m, box) && !pages.empty()) {
      pages.back().words.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    }
  }
  return pages;
}

PrintedWords printed_words(const fs::path& pdf) {
  static const std::regex word("\\bW[0-9]{5}\\b");  // a word run into another is none
  PrintedWords out;
  const RunResult raw = run_in(pdf.parent_path(), {"pdftotext", "-raw", pdf.string(), "-"});
  EXPECT_EQ(raw.status, 0);
  std::string page;
  std::istringstream in(raw.out);
  while (std::getline(in, page, '\f')) {
    out.pages.emplace_back();
    for (auto it = std::sregex_iterator(page.begin(), page.end(), word); it != std::sregex_iterator(); ++it)
      out.pages.back().push_back(it->str());
  }
  if (!out.pages.empty() && out.pages.back().empty()) out.pages.pop_back();  // after the last form feed
  static const std::regex numbered_word("W[0-9]{5}");
  for (const PrintedPage& p : printed_boxes(pdf)) {
    for (const PrintedBox& w : p.words) {
      if (!std::regex_match(w.text, numbered_word)) continue;
      const double x = (w.x0 + w.x1) / 2, y = (w.y0 + w.y1) / 2;
      if (x < 72 || x > p.width - 72 || y < 100 || y > p.height - 100) out.outside.push_back(w.text);
    }
  }
  return out;
}

// The table, row and column of each numbered word of the document (no
// table and -1 outside tables).
using CellOf = std::tuple<const QTextTable*, int, int>;
std::map<std::string, CellOf> cells_of_words(QTextDocument& doc) {
  std::map<std::string, CellOf> cell_of;
  static const QRegularExpression numbered_word(QStringLiteral("W[0-9]{5}"));
  for (auto it = numbered_word.globalMatch(doc.toRawText()); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QTextCursor at(&doc);
    at.setPosition(static_cast<int>(m.capturedStart()));
    const QTextTable* t = at.currentTable();
    const QTextTableCell c = t ? t->cellAt(at) : QTextTableCell();
    cell_of[m.captured().toStdString()] = {t, t ? c.row() : -1, t ? c.column() : -1};
  }
  return cell_of;
}

// Every numbered word of the document printed once, and the words of each
// table cell (or of the text outside tables) in their order over the pages.
void expect_each_cell_once_in_order(QTextDocument& doc, const std::vector<std::vector<std::string>>& pages) {
  const std::map<std::string, CellOf> cell_of = cells_of_words(doc);
  std::map<std::string, int> times;
  std::map<CellOf, std::string> last_page_max;
  for (size_t p = 0; p < pages.size(); ++p) {
    std::map<CellOf, std::pair<std::string, std::string>> span;  // least, greatest
    for (const std::string& w : pages[p]) {
      ++times[w];
      const auto cell = cell_of.find(w);
      ASSERT_NE(cell, cell_of.end()) << w << " is not in the document";
      auto& [least, greatest] = span[cell->second];
      if (least.empty() || w < least) least = w;
      greatest = std::max(greatest, w);
    }
    for (const auto& [cell, minmax] : span) {
      const std::string& before = last_page_max[cell];
      EXPECT_LT(before, minmax.first) << "page " << p + 1 << " holds " << minmax.first << " of a cell after " << before;
      last_page_max[cell] = minmax.second;
    }
  }
  std::vector<std::string> missing, twice;
  for (const auto& [w, cell] : cell_of)
    if (!times.count(w)) missing.push_back(w);
  for (const auto& [w, n] : times)
    if (n > 1) twice.push_back(w);
  EXPECT_EQ(missing.size(), 0u) << testing::PrintToString(missing);
  EXPECT_EQ(twice.size(), 0u) << testing::PrintToString(twice);
}

// The room of a table cell's paragraph: its columns less the cell's
// padding and the paragraph's right indent (its left indent is in its lines' places).
qreal cell_room(const QTextTable& t, const QTextTableCell& cell, const QTextBlock& b) {
  const QTextTableFormat tf = t.format();
  const QTextTableCellFormat cf = cell.format().toTableCellFormat();
  const QList<QTextLength> widths = tf.columnWidthConstraints();
  qreal room = 0;
  for (int c = cell.column(); c < cell.column() + cell.columnSpan(); ++c) room += widths[c].rawValue();
  const auto pad = [&](QTextFormat::Property p) { return cf.hasProperty(p) ? cf.doubleProperty(p) : tf.cellPadding(); };
  return room - pad(QTextFormat::TableCellLeftPadding) - pad(QTextFormat::TableCellRightPadding) -
         b.blockFormat().rightMargin();
}

// The lines of table cells that begin left of their cell's text, or whose
// glyphs reach past its room (by more than Qt's rounding of a column), on
// screen.
std::vector<std::string> lines_past_their_cells(QTextDocument& doc) {
  std::vector<std::string> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    QTextCursor at(&doc);
    at.setPosition(b.position());
    const QTextTable* t = at.currentTable();
    if (!t || !b.layout()) continue;
    const qreal room = cell_room(*t, t->cellAt(at), b);
    for (int i = 0; i < b.layout()->lineCount(); ++i) {
      const QTextLine line = b.layout()->lineAt(i);
      if (line.x() < 0 || line.x() + line.horizontalAdvance() > room + 1)
        out.push_back(b.text().mid(line.textStart(), line.textLength()).toStdString());
    }
  }
  return out;
}

// Where the screen shows each numbered word of the document: the left
// edge of its first character.
std::map<std::string, qreal> screen_lefts(QTextDocument& doc) {
  std::map<std::string, qreal> out;
  static const QRegularExpression numbered_word(QStringLiteral("W[0-9]{5}"));
  for (auto it = numbered_word.globalMatch(doc.toRawText()); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const int at = static_cast<int>(m.capturedStart());
    const QTextBlock b = doc.findBlock(at);
    const QTextLine line = b.layout()->lineForTextPosition(at - b.position());
    out[m.captured().toStdString()] =
        doc.documentLayout()->blockBoundingRect(b).left() + line.cursorToX(at - b.position());
  }
  return out;
}

// The text of a table cell.
QString cell_text(QTextDocument& doc, const QTextTableCell& cell) {
  QTextCursor text(&doc);
  text.setPosition(cell.firstPosition());
  text.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
  return text.selectedText();
}

// Rows of cells of numbered words but one, of text: that cell is printed
// inside it, every piece of it once, in its order, each piece of one word.
// Its edges on paper are those on screen (its text's left edge there and
// its room) where the numbered words put the screen: the paper shows it
// moved and scaled.
void expect_text_cells_printed_inside(QTextDocument& doc, const fs::path& pdf) {
  const std::map<std::string, CellOf> cell_of = cells_of_words(doc);
  const std::map<std::string, qreal> screen = screen_lefts(doc);
  // The column of each row's text: its cell that holds more than numbered words.
  std::map<std::pair<const QTextTable*, int>, int> text_column;
  static const QRegularExpression numbered_words(QStringLiteral("W[0-9]{5}|\\s"));
  for (const auto& [word, at] : cell_of) {
    const auto& [table, row, column] = at;
    if (!table || text_column.count({table, row})) continue;
    int& text = text_column[{table, row}] = -1;
    for (int c = 0; c < table->columns(); ++c)
      if (!cell_text(doc, table->cellAt(row, c)).remove(numbered_words).isEmpty()) text = c;
  }
  for (const PrintedPage& page : printed_boxes(pdf)) {
    struct Row {
      double top = 1e9;  // of its numbered words outside its text
      std::vector<const PrintedBox*> text;
    };
    std::map<std::pair<const QTextTable*, int>, Row> rows;
    // The numbered words furthest apart on screen give the paper's place of the screen's.
    const PrintedBox *least = nullptr, *most = nullptr;
    const auto in_text = [&](const PrintedBox& w) {
      const auto c = cell_of.find(w.text);
      if (c == cell_of.end()) return true;
      const auto& [table, row, column] = c->second;
      return table && text_column.at({table, row}) == column;
    };
    for (const PrintedBox& w : page.words) {
      if (in_text(w)) continue;
      const auto& [table, row, column] = cell_of.at(w.text);
      if (table && text_column.at({table, row}) >= 0) {
        Row& r = rows[{table, row}];
        r.top = std::min(r.top, w.y0);
      }
      if (!least || screen.at(w.text) < screen.at(least->text)) least = &w;
      if (!most || screen.at(w.text) > screen.at(most->text)) most = &w;
    }
    if (rows.empty()) continue;
    ASSERT_GT(screen.at(most->text) - screen.at(least->text), 50) << "no numbered words apart";
    const double scale = (most->x0 - least->x0) / (screen.at(most->text) - screen.at(least->text));
    const auto paper = [&](qreal x) { return least->x0 + (x - screen.at(least->text)) * scale; };
    for (const PrintedBox& w : page.words) {
      if (!in_text(w)) continue;
      Row* in = nullptr;  // the lowest row that begins above it
      for (auto& [key, r] : rows)
        if (r.top <= w.y0 + 1 && (!in || r.top > in->top)) in = &r;
      ASSERT_NE(in, nullptr) << w.text << " is printed above every row";
      in->text.push_back(&w);
    }
    for (const auto& [key, r] : rows) {
      const QTextTableCell cell = key.first->cellAt(key.second, text_column.at(key));
      // Its words without their blanks and tabs, and where each ends; and
      // where each printed piece ends: no piece runs on into the next word.
      std::string want, got;
      std::set<size_t> word_ends, piece_ends;
      for (const char ch : cell_text(doc, cell).toStdString()) {
        if (ch != ' ' && ch != '\t') want += ch;
        else if (!want.empty()) word_ends.insert(want.size());
      }
      for (const PrintedBox* w : r.text) {
        got += w->text;
        piece_ends.insert(got.size());
      }
      EXPECT_EQ(got, want);
      if (got == want) {
        for (const size_t end : word_ends)
          EXPECT_TRUE(piece_ends.count(end)) << "a word printed run into the next: " << want.substr(0, end) << '|'
                                             << want.substr(end);
      }
      const QTextBlock first = cell.firstCursorPosition().block();
      const qreal left = doc.documentLayout()->blockBoundingRect(first).left();
      const double from = paper(left), to = paper(left + cell_room(*key.first, cell, first));
      for (const PrintedBox* w : r.text) {
        EXPECT_GE(w->x0, from - 0.5) << w->text << " is printed left of its cell";
        EXPECT_LE(w->x1, to + 0.5) << w->text << " is printed past its cell";
      }
    }
  }
}

// Every word a page shows is printed on that page, exactly once, inside the
// margins, on A4 as the print dialog opens (a printable area 10 points in
// from the edge, narrower and lower than the page picture) and on Letter
// (wider, and lower still): the paper's pages hold what the screen's do.
// Every line of a table cell stays inside its cell on screen.
TEST(Print, EveryWordOfAPageIsPrintedOnItOnceOnAnyPaper) {
  ScratchDir dir;
  const std::pair<const char*, QPageSize::PageSizeId> papers[] = {{"A4", QPageSize::A4}, {"Letter", QPageSize::Letter}};
  int k = 0;
  for (const WordSheet& sheet : word_sheets()) {
    RichTextBox box;
    box.set_text_rtf(sheet.rtf);
    const auto pages = pages_of(box);
    const auto screen = screen_words(*box.document(), pages);
    size_t total = 0;
    for (const auto& p : screen) total += p.size();
    EXPECT_EQ(lines_past_their_cells(*box.document()), std::vector<std::string>{}) << sheet.name;
    for (const auto& [paper_name, paper] : papers) {
      SCOPED_TRACE(std::string(sheet.name) + " on " + paper_name);
      ASSERT_GT(total, 100u);
      const fs::path pdf = dir.file("s" + std::to_string(k++) + ".pdf");
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf.string()));
      printer.setPageSize(QPageSize(paper));
      const int count = static_cast<int>(pages.size());
      ASSERT_TRUE(print_pages(*box.document(), pages, QSize(kW, kH), 1, count, printer, Margins{}));
      const PrintedWords printed = printed_words(pdf);
      ASSERT_EQ(printed.pages.size(), pages.size());
      if (sheet.text_cells) expect_text_cells_printed_inside(*box.document(), pdf);
      if (sheet.cells_cut) {
        expect_each_cell_once_in_order(*box.document(), printed.pages);
        EXPECT_EQ(printed.outside, std::vector<std::string>{});
        continue;
      }
      for (size_t i = 0; i < pages.size(); ++i) {
        std::vector<std::string> got = printed.pages[i], want = screen[i];
        if (sheet.tables) {
          std::sort(got.begin(), got.end());
          std::sort(want.begin(), want.end());
        }
        if (got == want) continue;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        std::vector<std::string> missing, extra;
        std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
        std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
        ADD_FAILURE() << "page " << i + 1 << ": " << missing.size() << " words missing ("
                      << testing::PrintToString(missing) << "), " << extra.size() << " not its own or twice ("
                      << testing::PrintToString(extra) << ")"
                      << (missing.empty() && extra.empty() ? ", out of order" : "");
      }
      EXPECT_EQ(printed.outside, std::vector<std::string>{});
    }
  }
}

// A target whose band is lower than the page picture's takes the whole
// page drawn smaller: its last line stands just above the target's bottom
// margin, nothing below it, the first line still at the top margin.
TEST(Print, APageDrawnOnLessRoomIsDrawnWholeAndSmaller) {
  class Short : public PageTarget {
   public:
    explicit Short(QImage& img) : img_(img), p_(&img) {}
    QPainter* painter() override { return &p_; }
    int width_twips() const override { return img_.width() * 15; }
    int height_twips() const override { return img_.height() * 15 - 1200; }  // less room than the picture

   private:
    QImage& img_;
    QPainter p_;
  };
  RichTextBox box;
  box.set_text_rtf("{\\rtf1\\ansi " + lines(200, "line") + "}");
  const auto pages = pages_of(box);
  QImage img = blank_page_picture(kW, kH);
  {
    Short t(img);
    EXPECT_NEAR(page_place(t, QSize(kW, kH), Margins{}).scale, (kH - 4000 - 1200) / double(kH - 4000), 1e-3);
    render_page(*box.document(), pages[0], QSize(kW, kH), t, Margins{});
  }
  const int limit = (kH - 1200 - 2000) / 15;
  EXPECT_GT(dark_pixels(img, QRect(0, limit - 20, 795, 20)), 0);
  EXPECT_EQ(dark_pixels(img, QRect(0, limit + 1, 795, img.height() - limit - 1)), 0);
  EXPECT_GT(dark_pixels(img, QRect(0, 2000 / 15, 795, 15)), 0);
  EXPECT_EQ(dark_pixels(img, QRect(0, 0, 795, 2000 / 15 - 1)), 0);
}

}  // namespace

}  // namespace docuvio::test
