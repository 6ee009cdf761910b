// Printing of "Configurations List" pages: the printer list over CUPS (a
// missing server lists nothing) and the PDF stand-in, read back with
// poppler-utils: pages, paper, header, footers, font, the narrow code page,
// Letter's shorter pages, copies 0; the line count and page pieces; jobs
// that are not open.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstdlib>
#include <fstream>
#include <set>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "print/print.h"
#include "sheets/code128.h"

// The current environment is handed to posix_spawnp so the child tools inherit it.
extern char** environ;

namespace kv::print {
namespace {

// Standard output of a program started with its arguments (no shell).
std::string run(const std::vector<std::string>& argv) {
  int fds[2];
  // A pipe that cannot be made gives empty output, which the parsers below treat as no match.
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child closes the read end and takes the write end as its standard output.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // Error output goes to /dev/null so only standard output is parsed.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH, so the poppler-utils tools need no full path.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so read() sees end of file once the child exits; with it open
  // the loop would block.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    // Reaps the child once its output is drained; a failed spawn leaves the output empty.
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return out;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one past each match, so overlapping matches count: "aa" occurs twice in
  // "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

PrintHeaderTexts fixed_header() {
  // A fixed header keeps page text predictable; pages show "Kestra KV-900 Rev. 2.1" and
  // "(Generated by Config Studio 4 3.07)" made from it.
  return {u"Kestra", u"KV-900", u"2.1", u"Kestravon Config Studio 4\nBuild V.3.07\nmore", u"", u"Dec. 12,2026 10:00:00"};
}

class PrintPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The offscreen platform lets Qt run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Points CUPS at a socket that does not exist, so CUPS lists no printer.
    setenv("CUPS_SERVER", "/nonexistent/kestravon-cups.sock", 1);
    // Static because QGuiApplication keeps references to argc and argv for its lifetime.
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    // Created once for the suite, and only when no application exists yet.
    if (!qGuiApp) app_ = new QGuiApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    // A folder per process keeps parallel runs apart.
    dir_ = std::filesystem::temp_directory_path() / ("kv_print_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    pdf_ = (dir_ / "out.pdf").string();
    setenv("KESTRAVON_PRINT_PDF", pdf_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KESTRAVON_PRINT_PDF");
    std::filesystem::remove_all(dir_);
  }
  // The stand-in's record, as listed.
  PrinterRecord stand_in() {
    PrinterRecord records[4];
    int32_t count = -1;
    EXPECT_EQ(list_printers(records, 4, &count), 0);
    EXPECT_GE(count, 1);
    return records[0];
  }
  // One job: start, print, end; the three results.
  std::vector<int32_t> print(const std::u16string& text, int32_t copies, int32_t a4) {
    PrinterRecord r = stand_in();
    std::vector<int32_t> results{jobs.start(&r)};
    // start opens a job and gives the record a handle; end sets it back to -1.
    EXPECT_GE(r.handle, 0);
    results.push_back(jobs.print_text_pages(&r, text.data(), static_cast<int32_t>(text.size()), copies, a4));
    results.push_back(jobs.end(&r));
    EXPECT_EQ(r.handle, -1);
    return results;
  }
  void expect_a4() {
    // 595 x 842 points is A4; 1 point of tolerance either way.
    const std::string info = run({"pdfinfo", pdf_});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))) << info;
    EXPECT_NEAR(std::stod(m[1]), 595, 1);
    EXPECT_NEAR(std::stod(m[2]), 842, 1);
  }
  std::string page_text(int page) {
    // -layout keeps columns; one page goes to standard output ("-").
    return run({"pdftotext", "-layout", "-f", std::to_string(page), "-l", std::to_string(page), pdf_, "-"});
  }
  int pages() {
    std::smatch m;
    const std::string info = run({"pdfinfo", pdf_});
    // -1 when pdfinfo printed nothing matching, as when no file exists.
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
  }

  static inline QGuiApplication* app_ = nullptr;
  PrintJobs jobs{&fixed_header};  // the program's jobs, with its headers
  std::filesystem::path dir_;
  std::string pdf_;
};

// Lines "L001\n" to "L100\n" for n = 100, each ending in a line feed, widened unit by unit.
std::u16string numbered_lines(int n) {
  std::u16string text;
  for (int i = 1; i <= n; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "L%03d\n", i);
    for (const char* c = line; *c; ++c) text += static_cast<char16_t>(*c);
  }
  return text;
}

TEST_F(PrintPagesTest, TheListHoldsTheStandInFirstAndNoCupsPrinterWithoutAServer) {
  PrinterRecord records[3];
  int32_t count = -1;
  // Without the variable and with no CUPS server the list is empty, yet the call succeeds.
  unsetenv("KESTRAVON_PRINT_PDF");
  EXPECT_EQ(list_printers(records, 3, &count), 0);
  EXPECT_EQ(count, 0);
  setenv("KESTRAVON_PRINT_PDF", pdf_.c_str(), 1);
  ASSERT_EQ(list_printers(records, 3, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(std::u16string(records[0].name), u"PDF");
  EXPECT_EQ(std::u16string(records[0].status), u"Ready!");
  EXPECT_EQ(std::u16string(records[0].type), u"PDF");
  EXPECT_EQ(std::u16string(records[0].address), std::u16string(pdf_.begin(), pdf_.end()));
  EXPECT_EQ(std::u16string(records[0].model), u"");
  EXPECT_EQ(records[0].handle, -1);
  // No room: nothing written.
  EXPECT_EQ(list_printers(records, 0, &count), 0);
  EXPECT_EQ(count, 0);
  // A null count is refused with -1.
  EXPECT_EQ(list_printers(records, 3, nullptr), -1);
}

TEST_F(PrintPagesTest, TwoCopiesOfAHundredLinesGiveFourNumberedA4Pages) {
  // 100 lines, 2 copies, A4: 68 lines fit a page, so each copy takes 2 pages, 4 in all.
  ASSERT_EQ(print(numbered_lines(100), 2, 1), (std::vector<int32_t>{0, 0, 0}));
  ASSERT_EQ(pages(), 4);
  expect_a4();
  // Page numbers restart with each copy.
  const char* footers[] = {"Page 1 of 2", "Page 2 of 2", "Page 1 of 2", "Page 2 of 2"};
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    const std::string text = page_text(page);
    EXPECT_EQ(count_of(text, "Configurations List"), 1);
    EXPECT_EQ(count_of(text, "File Name : ?"), 1);
    EXPECT_EQ(count_of(text, footers[page - 1]), 1);
    EXPECT_EQ(count_of(text, "Kestra KV-900 Rev. 2.1"), 1);
    EXPECT_EQ(count_of(text, "(Generated by Config Studio 4 3.07)"), 1);
    EXPECT_EQ(count_of(text, "Dec. 12,2026 10:00:00"), 1);
    // The barcode sheet's instruction text does not appear in a text list.
    EXPECT_EQ(count_of(text, "To properly configure"), 0);
    // 68 lines of 75 px fit between 1325 and 6491 px.
    EXPECT_EQ(count_of(text, "L0") + count_of(text, "L1"), page % 2 ? 68 : 32);
  }
  EXPECT_EQ(count_of(page_text(2), "L069"), 1);
  const std::string fonts = run({"pdffonts", pdf_});
  // The text is set in Liberation Mono.
  EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
}

TEST_F(PrintPagesTest, LetterKeepsFiveMoreLinesFreeOnTheSamePaper) {
  // a4 = 0 asks for Letter.
  ASSERT_EQ(print(numbered_lines(100), 1, 0), (std::vector<int32_t>{0, 0, 0}));
  ASSERT_EQ(pages(), 2);
  const std::string first = page_text(1);
  // Letter leaves 63 lines a page, five fewer than A4's 68: 63 + 37 = 100 over 2 pages.
  EXPECT_EQ(count_of(first, "L0"), 63);
  EXPECT_EQ(count_of(first, "Page 1 of 2"), 1);
  expect_a4();
}

TEST_F(PrintPagesTest, AFinalLineFeedStartsNoPageOfItsOwn) {
  // 68 lines fill the first page exactly; the footer must not claim a second.
  ASSERT_EQ(print(numbered_lines(68), 1, 1), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(pages(), 1);
  EXPECT_EQ(count_of(page_text(1), "Page 1 of 1"), 1);
}

TEST_F(PrintPagesTest, TextGoesThroughTheNarrowCodePage) {
  ASSERT_EQ(print(u"caf\u00e9 \u2713 &x", 1, 1), (std::vector<int32_t>{0, 0, 0}));
  const std::string text = page_text(1);
  // pdftotext writes é as UTF-8; the check mark, missing from the code page, prints as '?'.
  EXPECT_NE(text.find("caf\xc3\xa9 ? &x"), std::string::npos) << text;
}

TEST_F(PrintPagesTest, NoCopiesOrNoTextWriteNoFile) {
  // 0 copies: every call succeeds but nothing is written.
  EXPECT_EQ(print(numbered_lines(3), 0, 1), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_FALSE(std::filesystem::exists(pdf_));
  // Empty text with 2 copies also writes no file.
  EXPECT_EQ(print(u"", 2, 1), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_FALSE(std::filesystem::exists(pdf_));
}

TEST_F(PrintPagesTest, JobsThatAreNotOpenFail) {
  PrinterRecord r = stand_in();
  const std::u16string text = u"x";
  // No start was made, so print and end fail.
  EXPECT_EQ(jobs.print_text_pages(&r, text.data(), 1, 1, 1), -1);
  EXPECT_EQ(jobs.end(&r), -1);
  // A null record fails as well.
  EXPECT_EQ(jobs.print_text_pages(nullptr, text.data(), 1, 1, 1), -1);
  PrinterRecord unknown{};
  std::u16string name = u"NoSuchPrinter";
  std::copy(name.begin(), name.end(), unknown.name);
  unknown.handle = -1;
  // An unknown name opens no job and leaves the handle at -1.
  EXPECT_EQ(jobs.start(&unknown), -1);
  EXPECT_EQ(unknown.handle, -1);
  // Without the setting the stand-in is no printer either.
  unsetenv("KESTRAVON_PRINT_PDF");
  EXPECT_EQ(jobs.start(&r), -1);
  // A stand-in whose file cannot be written fails at the first page.
  const std::string bad = (dir_ / "missing" / "out.pdf").string();
  setenv("KESTRAVON_PRINT_PDF", bad.c_str(), 1);
  PrinterRecord b = stand_in();
  // Start succeeds even though the folder is missing; the failure comes at the first page.
  ASSERT_EQ(jobs.start(&b), 0);
  EXPECT_EQ(jobs.print_text_pages(&b, text.data(), 1, 1, 1), -1);
  // Closes the job; its result is not checked.
  jobs.end(&b);
}

// The dialog's table reaches the jobs object that made it, headers and all;
// the free calls keep a table of their own, without headers.
TEST_F(PrintPagesTest, TheDialogsTablePrintsThroughItsObject) {
  // services() gives a table whose self points back at this jobs object.
  const kv::ui::PrintServices s = jobs.services();
  ASSERT_EQ(s.self, &jobs);
  PrinterRecord records[4];
  int32_t count = -1;
  // Each entry takes self first, so the calls reach jobs and its header callback.
  ASSERT_EQ(s.list_printers(s.self, records, 4, &count), 0);
  ASSERT_GE(count, 1);
  const std::u16string text = u"one line";
  ASSERT_EQ(s.start_print_job(s.self, &records[0]), 0);
  // The object's table holds the job: the free calls do not see it.
  EXPECT_EQ(end_print_job(&records[0]), -1);
  EXPECT_EQ(s.print_text_pages(s.self, &records[0], text.data(), static_cast<int32_t>(text.size()), 1, 1), 0);
  EXPECT_EQ(s.end_print_job(s.self, &records[0]), 0);
  // The header came from fixed_header through the object.
  EXPECT_EQ(count_of(page_text(1), "Kestra KV-900 Rev. 2.1"), 1);

  PrinterRecord r = stand_in();
  // The free calls open their job in their own table.
  ASSERT_EQ(start_print_job(&r), 0);
  EXPECT_EQ(print_text_pages(&r, text.data(), static_cast<int32_t>(text.size()), 1, 1), 0);
  EXPECT_EQ(end_print_job(&r), 0);
  const std::string page = page_text(1);
  EXPECT_EQ(count_of(page, "one line"), 1);
  // No header text without a header callback, but the file-name line is still printed.
  EXPECT_EQ(count_of(page, "Kestra"), 0);
  EXPECT_EQ(count_of(page, "File Name : ?"), 1);
}

TEST(PageText, LinesAndTheirPositions) {
  struct Case {
    const char16_t* text;
    int32_t lines;
  } cases[] = {{u"", 0}, {u"a", 1}, {u"a\n", 1}, {u"a\nb", 2}, {u"a\n\n", 2}, {u"\n", 1}, {u"\n\nx", 3}};
  for (const Case& c : cases) {
    const std::u16string t = c.text;
    // A final line feed closes the last line without starting another; empty lines between feeds
    // count, so "\n\nx" has 3.
    EXPECT_EQ(count_lines(t.data(), static_cast<int32_t>(t.size())), c.lines) << t.size();
  }
  const std::u16string t = u"a\nbb\nc";
  // skip_lines(text, length, from, count) gives the position after count line feeds: from 0 the
  // first feed is at 1, giving 2.
  EXPECT_EQ(skip_lines(t.data(), 6, 0, 1), 2);
  // The second feed is at 4, giving 5, the start of "c".
  EXPECT_EQ(skip_lines(t.data(), 6, 0, 2), 5);
  EXPECT_EQ(skip_lines(t.data(), 6, 2, 5), 6);  // fewer follow: the end
  // Starting at the end stays at the end.
  EXPECT_EQ(skip_lines(t.data(), 6, 6, 1), 6);
}

TEST(PageText, MeasuresAndTheGeneratedByLine) {
  // The stand-in: 600 dpi A4 without margins.
  PageMeasures a4 = page_measures(600, 0, 0, 4961, 7016, 1);
  EXPECT_EQ(a4.h, 75);
  EXPECT_EQ(a4.u, 23);
  // 645 = 4 × 75 + 15 × 23, the same sum as the 300 dpi case below with 37 and 11.
  EXPECT_EQ(a4.left, 300 + 345);
  // 1325 = 10 × 75 + 25 × 23.
  EXPECT_EQ(a4.top, 750 + 575);
  // The bottom is 7016 − 7 × 75 = 6491, and (6491 − 1325) / 75 = 68.88 gives 68 lines.
  EXPECT_EQ(a4.lines_per_page, 68);
  // Letter (last argument 0) gives 63 on the same page size.
  EXPECT_EQ(page_measures(600, 0, 0, 4961, 7016, 0).lines_per_page, 63);
  // Offsets move the rectangle in from both sides.
  PageMeasures offset = page_measures(300, 50, 60, 2550, 3300, 1);
  // At 300 dpi the two values are 37 and 11: left = 50 + 148 + 165.
  EXPECT_EQ(offset.left, 50 + 4 * 37 + 15 * 11);
  // The right edge subtracts the x offset and 5 × 37.
  EXPECT_EQ(offset.right, 2550 - 50 - 5 * 37);
  // The bottom subtracts the y offset and 7 × 37.
  EXPECT_EQ(offset.bottom, 3300 - 60 - 7 * 37);
  // No line height or a page too short: no line fits (no division by zero).
  EXPECT_EQ(page_measures(0, 0, 0, 4961, 7016, 1).lines_per_page, 0);
  // 1000 pixels end above the first line's top at 1325.
  EXPECT_EQ(page_measures(600, 0, 0, 4961, 1000, 1).lines_per_page, 0);

  EXPECT_EQ(generated_by_line(u"Kestravon Config Studio\r\nVersion V1.2.3\r\n"), u"(Generated by Config Studio 2.3)");
  // With no second line the version part is left empty.
  EXPECT_EQ(generated_by_line(u"Single"), u"(Generated by  )");
}

// The Code 128 set B strings a row of a grey picture carries, read from the
// widths of its dark and light runs (each character's six scaled to its 11
// modules, the stop's seven to 13) and checked against the check character.
std::vector<std::string> decode_row(const uint8_t* row, int width) {
  std::vector<int> runs;
  int x = 0;
  while (x < width && row[x] >= 128) ++x;
  while (x < width) {
    const bool dark = row[x] < 128;
    int n = 0;
    while (x < width && (row[x] < 128) == dark) ++x, ++n;
    runs.push_back(n);
  }
  // Scales count runs to modules with rounding: runs 4, 2, 2, 4, 2, 8 (sum 22) at 11 modules
  // become "211214".
  const auto pattern = [&](size_t at, int count, int modules) {
    int sum = 0;
    for (int k = 0; k < count; ++k) sum += runs[at + k];
    std::string p;
    for (int k = 0; k < count; ++k) p += char('0' + (runs[at + k] * modules + sum / 2) / sum);
    return p;
  };
  // The value whose pattern matches, or -1.
  const auto value_of = [](const std::string& p) {
    for (int v = 0; v < 106; ++v)
      if (p == kv::sheet::code128_pattern(v)) return v;
    return -1;
  };
  std::vector<std::string> found;
  // Only even run indices start dark bars, where a symbol can begin.
  for (size_t s = 0; s + 6 <= runs.size(); s += 2) {
    if (value_of(pattern(s, 6, 11)) != 104) continue;  // start B
    std::vector<int> values;
    size_t at = s + 6;
    bool stopped = false;
    while (at + 6 <= runs.size()) {
      // The seven-run stop is tried first at each position.
      if (at + 7 <= runs.size() && pattern(at, 7, 13) == "2331112") {
        stopped = true;
        break;
      }
      const int v = value_of(pattern(at, 6, 11));
      // Values above 102 are no data character, so the scan gives up.
      if (v < 0 || v > 102) break;
      values.push_back(v);
      at += 6;
    }
    // The last value is the check; a symbol needs at least one data character besides it.
    if (!stopped || values.size() < 2) continue;
    int sum = 104;
    // Each data value is weighted by its 1-based position and added to the start's 104.
    for (size_t k = 0; k + 1 < values.size(); ++k) sum += values[k] * int(k + 1);
    if (sum % 103 != values.back()) continue;
    std::string text;
    // Set B value v is the character v + 32.
    for (size_t k = 0; k + 1 < values.size(); ++k) text += char(values[k] + 32);
    found.push_back(text);
  }
  return found;
}

class BarcodePagesTest : public PrintPagesTest {
 protected:
  // One A4 job of barcode pages, returning the three results.
  std::vector<int32_t> print_entries(const std::vector<kv::ui::BarcodeSheetEntry>& entries, int32_t copies = 1) {
    PrinterRecord r = stand_in();
    std::vector<int32_t> results{jobs.start(&r)};
    results.push_back(jobs.print_barcode_pages(&r, entries.data(), static_cast<int32_t>(entries.size()), copies, 1));
    results.push_back(jobs.end(&r));
    return results;
  }
  // Every symbol on a page, rendered at 300 dpi, read row by row.
  std::set<std::string> symbols_on(int page) {
    const std::string prefix = (dir_ / "page").string();
    // Writes the page as grey PGM at 300 dpi to prefix.pgm; -singlefile keeps the page number out
    // of the name.
    run({"pdftoppm", "-gray", "-r", "300", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile",
         pdf_, prefix});
    std::ifstream in(prefix + ".pgm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Skips the single whitespace byte before the binary pixels.
    in.get();
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    std::set<std::string> found;
    // A missing file or short read gives no symbols.
    if (magic != "P5" || !in) return found;
    // Every row crossing a symbol decodes it; the set keeps each string once.
    for (int y = 0; y < h; ++y)
      for (const std::string& s : decode_row(pixels.data() + size_t(y) * size_t(w), w)) found.insert(s);
    return found;
  }
};

TEST(Code128Widths, SetBWithItsCheckAndStop) {
  // "Hi": start B 104, 'H' 40, 'i' 73, check (104 + 40 + 2 * 73) % 103 = 84.
  const std::vector<uint8_t> w = code128_widths("Hi");
  // Start, two characters and check take 6 widths each; the stop takes 7.
  ASSERT_EQ(w.size(), 4u * 6 + 7);
  std::string all;
  for (uint8_t k : w) all += char('0' + k);
  EXPECT_EQ(all, std::string(kv::sheet::code128_pattern(104)) + kv::sheet::code128_pattern(40) +
                     kv::sheet::code128_pattern(73) + kv::sheet::code128_pattern(84) + "2331112");
  // Empty text, a tab and a byte outside set B each give no widths.
  EXPECT_TRUE(code128_widths("").empty());
  EXPECT_TRUE(code128_widths("tab\there").empty());
  EXPECT_TRUE(code128_widths("caf\xE9").empty());
}

TEST(PageStarts, EntriesStayWholeOnAPage) {
  // Greedy: 40 + 40 fits 100, a third makes 120, so pages start at entries 0, 2 and 4.
  EXPECT_EQ(page_starts({40, 40, 40, 40, 40}, 100), (std::vector<int32_t>{0, 2, 4}));
  // 150 takes a page alone; 10 + 100 = 110 overflows, so 100 starts a third.
  EXPECT_EQ(page_starts({150, 10, 100}, 100), (std::vector<int32_t>{0, 1, 2}));  // too tall: a page of its own
  // No entries, no pages.
  EXPECT_TRUE(page_starts({}, 100).empty());
}

TEST_F(BarcodePagesTest, HeadingsAndReadableSymbolsWithTheirCaptions) {
  // A null program makes a heading; "caf\xE9" cannot be set B, so only its caption prints.
  const std::vector<kv::ui::BarcodeSheetEntry> entries = {
      {nullptr, u"Interface"},
      {"@KV0102;", u"USB keyboard"},
      {"#BEEP=3", u"Beep volume high"},
      {"caf\xE9", u"Not set B"},
  };
  ASSERT_EQ(print_entries(entries), (std::vector<int32_t>{0, 0, 0}));
  ASSERT_EQ(pages(), 1);
  expect_a4();
  const std::string text = page_text(1);
  for (const char* s : {"Modified Configurations Barcodes", "To properly configure your scanner", "Kestra KV-900 Rev. 2.1",
                        "Interface", "USB keyboard", "Beep volume high", "Not set B", "Page 1 of 1"})
    EXPECT_EQ(count_of(text, s), 1) << s;
  // Only the two encodable programs appear as symbols.
  EXPECT_EQ(symbols_on(1), (std::set<std::string>{"@KV0102;", "#BEEP=3"}));
}

TEST_F(BarcodePagesTest, ManyEntriesGoOnNumberedPagesEachSymbolOnce) {
  std::vector<std::string> programs;
  std::vector<std::u16string> captions;
  for (int k = 0; k < 30; ++k) {
    programs.push_back("@P" + std::to_string(100 + k));
    // Captions run "Setting A0" to "Setting Z0", then "Setting A1" to "Setting D1", so each is
    // distinct.
    captions.push_back(u"Setting " + std::u16string(1, char16_t(u'A' + k % 26)) + char16_t(u'0' + k / 26));
  }
  std::vector<kv::ui::BarcodeSheetEntry> entries;
  for (int k = 0; k < 30; ++k) entries.push_back({programs[size_t(k)].c_str(), captions[size_t(k)].c_str()});
  // 2 copies of 30 entries.
  ASSERT_EQ(print_entries(entries, 2), (std::vector<int32_t>{0, 0, 0}));
  const int n = pages();
  ASSERT_GE(n, 4);
  // Both copies have the same page count.
  ASSERT_EQ(n % 2, 0);
  std::multiset<std::string> first_copy;
  for (int page = 1; page <= n / 2; ++page) {
    SCOPED_TRACE(page);
    // Footers count pages within one copy.
    EXPECT_EQ(count_of(page_text(page), "Page " + std::to_string(page) + " of " + std::to_string(n / 2)), 1);
    for (const std::string& s : symbols_on(page)) first_copy.insert(s);
  }
  // A multiset catches a symbol printed twice or lost.
  EXPECT_EQ(first_copy, std::multiset<std::string>(programs.begin(), programs.end()));
  // The second copy's last page matches the first copy's last page.
  EXPECT_EQ(symbols_on(n), symbols_on(n / 2));  // the second copy ends as the first
}

}  // namespace
}  // namespace kv::print
