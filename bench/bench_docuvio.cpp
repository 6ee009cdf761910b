// The viewer on a 10-page sheet (15 Data Matrix symbols and five list
// pages), Qt offscreen:
//   reload: read the file, paginate, render every page at 100 % (target 500 ms on 2 cores);
//   zoom step: the preview's zoom to 200 % and back to 50 %, widgets placed and
//     the window painted (target 50 ms);
//   undo snapshot: the document window's TextRTF of a 150 KB RTF text compared
//     with the last one after a one-character change (target 20 ms).
// And on documents of 4,096, 16,384 and 65,536 numbered lines (1,024 to
// 16,384 in short mode): the time to show each, best of five (three for the
// longest), and the growth from 16,384 to 65,536 lines, whose goal is 4.5
// times (linear growth is 4). Then on sheets whose text is one line of
// letters without a break, 256 KiB and 1 MiB (64 and 256 KiB in short
// mode): the time to show each, best of three, and the growth, whose goal is
// 4.5 times as well. Last on a table of 1,000 rows of 30 cells (100 in
// short mode), each cell a word, a tab and a number or an indented word:
// the time to show it, best of five taken in turn, where each row has
// widths of its own and where the rows take turns among four widths, and
// the ratio of the two, whose goal is 1.2 times.
#include <stdlib.h>

#include <QApplication>
#include <QTextCursor>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "docuvio/core/document_window.h"
#include "docuvio/core/preview.h"
#include "docuvio/ui/document_window_ui.h"
#include "docuvio/ui/preview_window.h"
#include "private_root.h"
#include "sheet_fixture.h"
#include "support.h"
#include "bench_report.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Figures {
  double best = 1e30, median = 0;
};

template <typename F>
Figures measure(int rounds, F&& f) {
  const std::vector<double> ms = kv::bench::sorted_run_ms(rounds, std::forward<F>(f));
  return {ms.front(), ms[ms.size() / 2]};
}

class NoDialogs : public docuvio::Dialogs {
 public:
  std::optional<QString> open_file(const docuvio::FileDialogSetup&) override { return std::nullopt; }
  std::optional<QString> save_file(const docuvio::FileDialogSetup&) override { return std::nullopt; }
  std::optional<docuvio::PrintChoice> print(QPrinter&, int, int) override { return std::nullopt; }
  void message(const QString&, const QString&, docuvio::MessageIcon) override {}
  void notice(const QString&, const QString&) override {}
};

// An RTF of `lines` short numbered lines.
std::string line_document(int lines) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\n";
  for (int i = 1; i <= lines; ++i) rtf += "Line " + std::to_string(i) + "\\par\n";
  return rtf + "}";
}

// An RTF whose text is one line of `bytes` letters without a break.
std::string one_line_document(size_t bytes) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\n";
  for (size_t i = 0; i < bytes; ++i) rtf += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return rtf + "\\par\n}";
}

// An RTF of a table of `rows` rows of `columns` cells, each row of widths of
// its own or of the one of four it takes turns with: every fourth cell
// indented, the others a word, a tab and a number.
std::string table_document(int rows, int columns, bool own_widths) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs16\n";
  for (int r = 0; r < rows; ++r) {
    const int widths = own_widths ? r : r % 4;
    rtf += "\\trowd\\trgaph40\\trleft" + std::to_string(widths % 7 - 3);
    int edge = 0;
    for (int c = 0; c < columns; ++c) {
      edge += c == 0 ? 250 + widths % 97 : 270 + (widths * 7 + c * 13) % 31;  // no two of 21,049 rows alike
      rtf += "\\clbrdrl\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx" + std::to_string(edge);
    }
    for (int c = 0; c < columns; ++c) {
      const std::string n = std::to_string(r * columns + c);
      rtf += c % 4 == 3 ? "\\pard\\intbl\\li90\\fi-60 w" + n + "\\cell"
                        : "\\pard\\intbl\\tx120 a\\tab " + n + "\\cell";
    }
    rtf += "\\row\n";
  }
  return rtf + "\\pard\\par\n}";
}

void write_text(const fs::path& file, const std::string& text) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

struct Shown {
  double best = 0, median = 0;
  int pages = 0;
  size_t kb = 0;
};

// Writes `rtf` to `file` and times the viewer from its command line to the
// window shown and painted, `rounds` times.
Shown show(const fs::path& file, const std::string& rtf, int rounds) {
  write_text(file, rtf);
  Shown s;
  s.kb = rtf.size() / 1024;
  std::vector<double> ms;
  for (int round = 0; round < rounds; ++round) {
    NoDialogs d;
    docuvio::test::StillTimer t;
    docuvio::DocumentWindow w(d, &t);
    docuvio::Preview p(d, w);
    p.set_notifier([](int, int) {});
    docuvio::DocumentWindowUi hidden(w);  // as the program has it
    docuvio::PreviewWindow win(p, &hidden);
    win.resize(1024, 768);
    const auto start = Clock::now();
    p.load(QString::fromStdString(file.string()) + QStringLiteral(" 200"));
    win.show();
    win.sync();
    QApplication::processEvents();
    (void)win.grab();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    s.pages = p.page_count();
    win.hide();
  }
  std::sort(ms.begin(), ms.end());
  s.best = ms.front();
  s.median = ms[ms.size() / 2];
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int rounds = kv::bench::short_mode(argc, argv) ? 2 : 0;  // 0: each figure's own count
  using namespace docuvio::test;
  kv::test::sheets::ScratchDir dir;
  setenv("XDG_RUNTIME_DIR", kv::test::make_runtime_folder(dir.path() / "root").c_str(), 1);
  setenv(kv::test::kPrivateRootVariable, (dir.path() / "root").c_str(), 1);
  QApplication app(argc, argv);
  const fs::path folder = dir.path() / "DovoverAviduvor";
  fs::create_directories(folder);
  const fs::path file = folder / "KESTRAVON F384.rtf";

  SheetRecipe recipe;
  recipe.format = 1;
  for (int i = 0; i < 15; ++i) recipe.slot_data.push_back(slot_text(i, 120 + 20 * i));
  recipe.list = sample_list(150);
  const Sheet sheet = make_sheet(recipe);
  write_sheet(file, sheet);

  NoDialogs dialogs;
  StillTimer timer;
  docuvio::DocumentWindow doc(dialogs, &timer);
  docuvio::Preview preview(dialogs, doc);
  preview.set_notifier([](int, int) {});
  preview.load(QString::fromStdString(file.string()) + QStringLiteral(" 200"));
  std::printf("sheet: %d pages (%d expected), %zu KB of RTF\n", preview.page_count(), sheet.pages,
              sheet.rtf.size() / 1024);
  if (preview.page_count() == 0) return 1;  // nothing to measure

  const Figures reload = measure(rounds ? rounds : 15, [&] {
    doc.reloadrtf();
    preview.reload();
  });
  std::printf("reload (read, paginate, render %d pages): best %.1f ms, median %.1f ms (target 500)\n",
              preview.page_count(), reload.best, reload.median);

  docuvio::PreviewWindow window(preview, nullptr);
  window.resize(1024, 768);
  window.show();
  window.sync();
  QApplication::processEvents();
  bool big = false;
  const Figures zoom = measure(rounds ? rounds : 20, [&] {
    big = !big;
    preview.percent_clicked(big ? QStringLiteral("200%") : QStringLiteral("50%"));
    (void)window.grab();
  });
  std::printf("zoom step (200%% / 50%%, placed and painted): best %.1f ms, median %.1f ms (target 50)\n", zoom.best,
              zoom.median);
  window.hide();

  // A text of 150 KB RTF: the sheet, then paragraphs of text up to the size.
  docuvio::RichTextBox& box = doc.box();
  SheetRecipe symbols = recipe;
  symbols.list = sample_list(20);
  box.set_text_rtf(make_sheet(symbols).rtf);
  const QString paragraph = QString(1000, u'w') + QChar::ParagraphSeparator;
  while (box.text_rtf().size() < 150 * 1024) {
    QTextCursor end(box.document());
    end.movePosition(QTextCursor::End);
    end.insertText(paragraph);
  }
  doc.undo().reset();
  std::printf("undo text: %zu KB of RTF\n", box.text_rtf().size() / 1024);
  int n = 0;
  const Figures snap = measure(rounds ? rounds : 20, [&] {
    QTextCursor at(box.document());
    at.setPosition(100 + n++);
    at.insertText(QStringLiteral("x"));
    doc.undo().take_snapshot();
  });
  std::printf("undo snapshot (TextRTF and the changed block): best %.1f ms, median %.1f ms (target 20), %d steps\n",
              snap.best, snap.median, doc.undo().undo_count());

  // Long documents of numbered lines: the time from the command line to the
  // window shown and painted (the document read, laid out once, paginated,
  // its first pages drawn), and how it grows with the length.
  const int lines[] = {rounds ? 1024 : 4096, rounds ? 4096 : 16384, rounds ? 16384 : 65536};
  const double limits[] = {1000, 2000, 5000};
  double shown[3] = {};
  for (int k = 0; k < 3; ++k) {
    const Shown s = show(folder / ("KESTRAVON lines " + std::to_string(lines[k]) + ".rtf"), line_document(lines[k]),
                         rounds ? 1 : k == 2 ? 3 : 5);
    if (s.pages == 0) return 1;  // nothing shown
    shown[k] = s.best;
    std::printf("show %d lines (%zu KB of RTF, %d pages): best %.1f ms, median %.1f ms\n", lines[k], s.kb, s.pages,
                s.best, s.median);
    char figure[96];
    std::snprintf(figure, sizeof figure, "docuvio: show %d lines (%d pages)", lines[k], s.pages);
    kv::bench::report_limit(figure, shown[k], "ms", limits[k]);
  }
  char figure[96];
  std::snprintf(figure, sizeof figure, "docuvio: show %d vs %d lines", lines[2], lines[1]);
  kv::bench::report_ratio(figure, shown[2], shown[1], "ms", 4.5);

  // One line without a break, laid out in time that grows with its length.
  const int kib[] = {rounds ? 64 : 256, rounds ? 256 : 1024};
  double one_line[2] = {};
  for (int k = 0; k < 2; ++k) {
    const Shown s = show(folder / ("KESTRAVON one line " + std::to_string(kib[k]) + ".rtf"),
                         one_line_document(size_t(kib[k]) * 1024), rounds ? 1 : 3);
    if (s.pages == 0) return 1;
    one_line[k] = s.best;
    std::printf("show one line of %d KiB (%d pages): best %.1f ms, median %.1f ms\n", kib[k], s.pages, s.best, s.median);
    std::snprintf(figure, sizeof figure, "docuvio: show one line of %d KiB (%d pages)", kib[k], s.pages);
    kv::bench::report_limit(figure, one_line[k], "ms", k == 0 ? 2000 : 5000);
  }
  std::snprintf(figure, sizeof figure, "docuvio: show one line of %d vs %d KiB", kib[1], kib[0]);
  kv::bench::report_ratio(figure, one_line[1], one_line[0], "ms", 4.5);

  // A table whose rows each have widths of their own costs what one whose
  // rows share four does: no row's cells are fitted to rooms of a layout of
  // the row's own.
  const int table_rows = rounds ? 100 : 1000, table_columns = 30;
  const std::string tables[] = {table_document(table_rows, table_columns, false),
                                table_document(table_rows, table_columns, true)};
  std::vector<double> table_ms[2];
  Shown table[2];
  for (int round = 0; round < (rounds ? 1 : 5); ++round) {  // in turn, so that both meet the same machine
    for (const bool own : {false, true}) {
      table[own] = show(folder / (own ? "KESTRAVON rows own widths.rtf" : "KESTRAVON rows four widths.rtf"),
                        tables[own], 1);
      if (table[own].pages == 0) return 1;
      table_ms[own].push_back(table[own].best);
    }
  }
  for (const bool own : {false, true}) {
    std::sort(table_ms[own].begin(), table_ms[own].end());
    std::printf("show a table of %d rows of %d cells, %s (%zu KB of RTF, %d pages): best %.1f ms, median %.1f ms\n",
                table_rows, table_columns, own ? "each row of its own widths" : "the rows taking turns among four widths",
                table[own].kb, table[own].pages, table_ms[own].front(), table_ms[own][table_ms[own].size() / 2]);
  }
  std::snprintf(figure, sizeof figure, "docuvio: show %d rows of their own widths vs of four", table_rows);
  kv::bench::report_ratio(figure, table_ms[1].front(), table_ms[0].front(), "ms", 1.2);
  return 0;
}
