// FormatRange, pagination and page pictures of sheets, and printing to PDF
// read back with pdfinfo, pdftoppm and ZXingReader.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <filesystem>
#include <regex>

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
    render_page(*box.document(), pages[0], t, Margins{});
  }
  {
    ImageTarget t(second);
    render_page(*box.document(), pages[1], t, Margins{});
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
  const FormatRange fr = page_request(pages[0], target, Margins{});
  render_page(*box.document(), pages[0], target, Margins{});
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
  ASSERT_TRUE(print_pages(*box.document(), pages, 1, 3, printer, Margins{}));
  EXPECT_EQ(pdf_pages(dir.file("all.pdf")), "3");
  pdf_printer(printer, dir.file("last.pdf"));
  ASSERT_TRUE(print_pages(*box.document(), pages, 3, 3, printer, Margins{}));
  EXPECT_EQ(pdf_pages(dir.file("last.pdf")), "1");
  EXPECT_FALSE(print_pages(*box.document(), pages, 3, 2, printer, Margins{}));
}

// Printed symbols decode to their slots: the page at 300 dpi, cut to the
// picture rectangles the layout reports on the printer.
TEST(Print, PrintedSymbolsDecodeToTheirSlots) {
  ScratchDir dir;
  for (int format : {1, 2}) {
    SheetRecipe recipe;
    recipe.format = format;
    for (int i = 0; i < 5; ++i) recipe.slot_data.push_back(slot_text(i, 40 + 25 * i));
    const Sheet sheet = make_sheet(recipe);
    RichTextBox box;
    box.set_text_rtf(sheet.rtf);
    const auto pages = pages_of(box);
    ASSERT_EQ(pages.size(), 2u);
    const fs::path pdf = dir.file("f" + std::to_string(format) + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    pdf_printer(printer, pdf, 18);  // a quarter inch the printer cannot reach
    std::vector<PlacedPicture> placed;
    {
      PrinterTarget target(printer);
      placed = pictures_in_range(*box.document(), page_request(pages[1], target, Margins{}));
      target.end();
    }
    ASSERT_TRUE(print_pages(*box.document(), pages, 2, 2, printer, Margins{}));
    ASSERT_EQ(placed.size(), 2u);  // slots 4 and 5
    const fs::path stem = dir.file("p" + std::to_string(format));
    ASSERT_EQ(run_in(dir.path(), {"pdftoppm", "-r", "300", "-png", "-singlefile", pdf.string(), stem.string()}).status, 0);
    QImage shot(QString::fromStdString(stem.string() + ".png"));
    ASSERT_FALSE(shot.isNull());
    for (size_t k = 0; k < placed.size(); ++k) {
      // Picture rectangles are twips of the printable area; the edge comes first.
      const TwipRect& r = placed[k].rect;
      const int edge = 18 * 20;
      const QRect cut((r.left + edge) * 300 / 1440 - 20, (r.top + edge) * 300 / 1440 - 20,
                      r.width() * 300 / 1440 + 40, r.height() * 300 / 1440 + 40);
      const fs::path crop = dir.file("c" + std::to_string(format) + "_" + std::to_string(k) + ".png");
      ASSERT_TRUE(shot.copy(cut).save(QString::fromStdString(crop.string())));
      const RunResult read =
          run_in(dir.path(), {"ZXingReader", "-format", format <= 1 ? "DataMatrix" : "PDF417", "-bytes", crop.string()});
      const Bytes want = slot_text(3 + static_cast<int>(k), 40 + 25 * (3 + static_cast<int>(k)));
      EXPECT_EQ(std::string(read.out.begin(), read.out.end()), std::string(want.begin(), want.end()))
          << "format " << format << " picture " << k;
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
  ASSERT_TRUE(print_pages(*box.document(), pages, 1, 4, printer, Margins{}));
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

// A page that needs more room on the target than on the page picture gets
// its bottom limit 1000 twips lower.
TEST(Print, PageNeedingMoreRoomGetsAThousandTwips) {
  class Short : public PageTarget {
   public:
    explicit Short(QImage& img) : img_(img), p_(&img) {}
    QPainter* painter() override { return &p_; }
    int width_twips() const override { return img_.width() * 15; }
    int height_twips() const override { return img_.height() * 15 - 600; }  // less room than the picture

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
    render_page(*box.document(), pages[0], t, Margins{});
  }
  // Text reaches beyond the target's own bottom limit (600 twips short) but not 1000 past it.
  const int limit = (kH - 600 - 2000) / 15;
  EXPECT_GT(dark_pixels(img, QRect(0, limit + 2, 795, 1000 / 15 - 4)), 0);
  EXPECT_EQ(dark_pixels(img, QRect(0, limit + 1000 / 15 + 2, 795, 100)), 0);
}

}  // namespace

}  // namespace docuvio::test
