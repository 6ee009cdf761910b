// The viewer on a sheet of many pages, Qt offscreen: 14,000 pages of one
// word each (`\page`, 98 KB of RTF; 1,000 pages in short mode). The
// program's cost to open it, from the command line to its preview window
// shown, painted and idle, with the hidden document window as the program
// has it, against the model's own: the same sheet read, paginated and its
// first pages drawn with no window at all. Both in the process's CPU time
// (Qt paints on threads of its own too), in turns, seven rounds after an
// untimed one, the round of the median ratio reported; the goal is that the
// windows add at most half of what the model takes.
#include <stdlib.h>
#include <time.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench_report.h"
#include "docuvio/core/document_window.h"
#include "docuvio/core/preview.h"
#include "docuvio/ui/document_window_ui.h"
#include "docuvio/ui/preview_window.h"
#include "private_root.h"
#include "sheet_test_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

class NoDialogs : public docuvio::Dialogs {
 public:
  int messages = 0;
  std::optional<QString> open_file(const docuvio::FileDialogSetup&) override { return std::nullopt; }
  std::optional<QString> save_file(const docuvio::FileDialogSetup&) override { return std::nullopt; }
  std::optional<docuvio::PrintChoice> print(QPrinter&, int, int) override { return std::nullopt; }
  void message(const QString&, const QString&, docuvio::MessageIcon) override { ++messages; }
  void notice(const QString&, const QString&) override {}
};

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs the event loop until it has nothing left to do: its dispatcher is
// about to wait for the next event.
void run_until_idle() {
  QEventLoop loop;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                   &QEventLoop::quit);
  loop.exec();
}

struct Opened {
  double cpu_ms = 0;
  int pages = 0;
  bool drawn = false;  // the first page's picture was drawn
};

// The sheet opened by the model alone, or by the program with its windows.
Opened open_sheet(const fs::path& file, bool windows) {
  NoDialogs dialogs;
  docuvio::test::StillTimer timer;
  Opened o;
  const double c0 = cpu_ms();
  {
    docuvio::DocumentWindow doc(dialogs, &timer);
    docuvio::Preview preview(dialogs, doc);
    preview.set_notifier([](int, int) {});
    const QString command_line = QString::fromStdString(file.string()) + QStringLiteral(" 200");
    if (windows) {
      docuvio::DocumentWindowUi hidden(doc);
      docuvio::PreviewWindow window(preview, &hidden);
      window.resize(1024, 768);
      preview.load(command_line);
      window.show();
      run_until_idle();
      o.cpu_ms = cpu_ms() - c0;
      o.drawn = window.page_view(0) && window.page_view(0)->isVisible();
    } else {
      preview.load(command_line);
      run_until_idle();
      o.cpu_ms = cpu_ms() - c0;
      o.drawn = true;
    }
    o.pages = preview.page_count();
    o.drawn = o.drawn && !preview.page_slots()[0].saved.isNull() && dialogs.messages == 0;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const bool short_run = kv::bench::short_mode(argc, argv);
  kv::test::sheets::ScratchDir dir;
  setenv("XDG_RUNTIME_DIR", kv::test::make_runtime_folder(dir.path() / "root").c_str(), 1);
  setenv(kv::test::kPrivateRootVariable, (dir.path() / "root").c_str(), 1);
  QApplication app(argc, argv);

  const int pages = short_run ? 1000 : 14000;
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ";
  for (int i = 1; i < pages; ++i) rtf += "w\\page ";
  rtf += "w\\par}";
  const fs::path file = dir.path() / "KESTRAVON pages.rtf";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(rtf.data(), 1, rtf.size(), f);
    std::fclose(f);
  }

  // Qt's fonts, glyphs and threads are set up by the first round, and
  // that round is not counted. A busy machine slows both sides of a round
  // alike, but not every round alike: the round of the median ratio counts.
  const int rounds = short_run ? 1 : 7;
  (void)open_sheet(file, true);
  std::vector<std::pair<double, double>> taken;  // program, model
  for (int round = 0; round < rounds; ++round) {
    const Opened m = open_sheet(file, false);
    const Opened p = open_sheet(file, true);
    if (m.pages != pages || p.pages != pages || !m.drawn || !p.drawn) {
      std::printf("the sheet of %d pages was not shown: %d and %d pages\n", pages, m.pages, p.pages);
      return 1;
    }
    taken.emplace_back(p.cpu_ms, m.cpu_ms);
    std::printf("round %d: model %.0f ms, program %.0f ms of CPU\n", round + 1, m.cpu_ms, p.cpu_ms);
  }
  std::sort(taken.begin(), taken.end(),
            [](const auto& a, const auto& b) { return a.first / a.second < b.first / b.second; });
  const auto [program, model] = taken[taken.size() / 2];
  char figure[96];
  std::snprintf(figure, sizeof figure, "docuvio: open %d pages, program vs model (CPU)", pages);
  kv::bench::report_ratio(figure, program, model, "ms", 1.5);
  return 0;
}
