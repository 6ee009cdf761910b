// The status reader of the operations page (a complexReader of 700 x 85
// without background box) on the headless host with the installed skins
// (FreeType fonts), and printing to the PDF stand-in:
//   status line - one line appended (message 1), scrolled to the end
//                 (message 2), then one frame of the 822 x 610 window;
//   print       - 40,960 characters of a configuration list (start, pages,
//                 end) written as a PDF into a temporary folder.
// Figures in ms. Targets: every status line under 16 ms on 2 cores; the
// print under 1 s.
//
//   bench_reader [status lines]
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/reader/reader.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/host/headless_host.h"
#include "plenzo/app/app.h"
#include "ui_bench_support.h"
#include "plenzo/shell/shell.h"
#include "print/print.h"
#include "bench_report.h"

using namespace kv::ui;
using kv::bench::Clock;
using kv::bench::ms_since;
using kv::bench::percentile;

namespace {

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

double status_lines(int lines, std::vector<double>* steps) {
  kv::bench::UiStage stage;
  Instance* page = stage.page;
  Instance* log = create_instance(find_control_class(u"complexReader"), page, 60, 480, kCreateVisible, 3);
  send_message(log, log, MSG_SET_SIZE, 700, 85);
  send_message(log, log, READER_NO_BACKGROUND, 1, 0);
  ::plenzo::render_frame();
  const auto t_all = Clock::now();
  for (int i = 0; i < lines; ++i) {
    const std::u16string line =
        i % 10 == 9 ? u"Finish.\n" : widen("Writing the configuration: block " + std::to_string(i) + " of 4096 bytes\n");
    const auto t0 = Clock::now();
    send_message(log, log, READER_ADD_TEXT, reinterpret_cast<intptr_t>(line.c_str()), i % 10 == 9 ? 1 : 0);
    send_message(log, log, READER_SCROLL_BOTTOM, 0, 0);
    ::plenzo::render_frame();
    steps->push_back(ms_since(t0));
  }
  const double total = ms_since(t_all);
  stage.close();
  return total;
}

double print_list(int characters, int* pages) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv_bench_reader";
  std::filesystem::create_directories(dir);
  const std::string pdf = (dir / "list.pdf").string();
  setenv("KESTRAVON_PRINT_PDF", pdf.c_str(), 1);
  std::u16string text;
  for (int i = 0; static_cast<int>(text.size()) < characters; ++i)
    text += widen("  - Setting " + std::to_string(i) + std::string(30, ' ') + " : value " + std::to_string(i * 7) + "\n");
  text.resize(size_t(characters));
  kv::print::PrinterRecord records[4];
  int32_t count = 0;
  kv::print::list_printers(records, 4, &count);
  const auto t0 = Clock::now();
  kv::print::start_print_job(&records[0]);
  kv::print::print_text_pages(&records[0], text.data(), static_cast<int32_t>(text.size()), 1, 1);
  kv::print::end_print_job(&records[0]);
  const double ms = ms_since(t0);
  *pages = (kv::print::count_lines(text.data(), static_cast<int32_t>(text.size())) + 67) / 68;
  std::filesystem::remove_all(dir);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const bool short_run = kv::bench::short_mode(argc, argv);
  const int lines = short_run ? 10 : argc > 1 ? std::max(10, std::atoi(argv[1])) : 5000;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("CUPS_SERVER", "/nonexistent/kestravon-cups.sock", 0);
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);

  std::vector<double> steps;
  const double total = status_lines(lines, &steps);
  int pages = 0;
  const int characters = short_run ? 4096 : 40960;
  const double print_ms = print_list(characters, &pages);

  std::printf("status lines: %d in %.1f ms\n", lines, total);
  std::printf("status line + scroll + 822 x 610 frame: p50 %.3f ms  p99 %.3f ms  max %.3f ms  (target each < 16 ms)\n",
              percentile(steps, 0.5), percentile(steps, 0.99), *std::max_element(steps.begin(), steps.end()));
  const size_t tail = std::min<size_t>(100, steps.size());
  std::printf("first %zu lines: p50 %.3f ms; last %zu lines: p50 %.3f ms\n", tail,
              percentile(std::vector<double>(steps.begin(), steps.begin() + long(tail)), 0.5), tail,
              percentile(std::vector<double>(steps.end() - long(tail), steps.end()), 0.5));
  std::printf("print %d characters (%d pages) to the PDF stand-in: %.1f ms  (target < 1000 ms for 40960)\n",
              characters, pages, print_ms);
  return pages > 0 ? 0 : 1;  // nothing printed: nothing measured
}
