// How fast the editor shows a run on a 16384-byte input: Run Script of
// Output$ = Input$ and Print(Input$) (Debug Information and Output Result
// filled and painted), then Hex View of input and output. The display is
// built in one append per box; for comparison the same text is also appended
// a byte or a field at a time, as AppendPrintf calls would give it.
// Offscreen platform; prints milliseconds (median and worst of the rounds).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs.h"
#include "editor_core/simulation.h"
#include "editor_window/window_functions.h"
#include "main_window.h"
#include "ui_host.h"
#include "bench_report.h"

using namespace kv::editor;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Runs dialogs without a nested event loop: the benchmark drives them.
class BenchHost : public QtUiHost {
 public:
  int RunModal(QDialog& d) override {
    d.show();
    return 0;
  }
};

struct Figures {
  std::vector<double> v;
  void add(double ms) { v.push_back(ms); }
  void print(const char* what) {
    std::sort(v.begin(), v.end());
    std::printf("  %-52s median %7.2f ms   worst %7.2f ms\n", what, v[v.size() / 2], v.back());
  }
};

// A barcode-like input: printable text with a CR LF every 80 bytes.
std::string make_input() {
  std::string in;
  for (size_t i = 0; in.size() < 16384; ++i) in += (i % 80 == 78) ? "\r\n" : std::string(1, static_cast<char>(33 + i % 90));
  in.resize(16384);
  return in;
}

void paint(QWidget* w) {
  w->repaint();
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  {
    QFile ini(dir.filePath("cfg.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write("[Global]\r\nCompany=ZEVO\r\n");
    QFile script(dir.filePath("bench.ds2"));
    if (!script.open(QIODevice::WriteOnly)) return 1;
    script.write("Sub Main\r\nOutput$ = Input$\r\nPrint(Input$)\r\nEnd Sub\r\n");
  }
  BenchHost host;
  EditorWindow window(dir.path(), CommandLine{}, host);
  if (!window.Start() || !window.document().OpenScript(dir.filePath("bench.ds2").toStdString())) return 1;
  if (!window.document().PrepareRun()) return 1;
  const std::string input = make_input();
  const int kRounds = kv::bench::short_mode(argc, argv) ? 2 : 15;
  constexpr size_t kPieces = 2000;

  std::printf("bench_editor_display: 16384-byte input, %d rounds, offscreen\n", kRounds);
  Figures run_show, hex_show, run_bytes, hex_fields;
  size_t debug_len = 0, hex_len = 0;
  for (int round = 0; round < kRounds; ++round) {
    RunScriptDialog dialog(&window, window.context());
    dialog.Start();
    dialog.show();
    window.session().SetInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    auto t0 = Clock::now();
    dialog.RunScriptButton();
    paint(&dialog);
    run_show.add(ms_since(t0));
    debug_len = kv::window::EditText(dialog.debug_box()).size();

    t0 = Clock::now();
    HexViewDialog hex(&dialog, window.session());
    hex.show();
    paint(&hex);
    hex_show.add(ms_since(t0));
    hex_len = kv::window::EditText(hex.input_box()).size() + kv::window::EditText(hex.output_box()).size();

    if (round < 2) {
      // The first kPieces pieces appended one at a time (the whole of it is
      // quadratic: each append lays the growing line out again).
      const RunReport report = window.session().Run();
      QPlainTextEdit output;
      output.show();
      t0 = Clock::now();
      for (size_t i = 0; i < kPieces; ++i) kv::window::AppendPrintf(&output, "%c", report.output[i]);
      run_bytes.add(ms_since(t0));
      const std::string dump = HexDump(window.session().input(), window.session().input_length());
      QPlainTextEdit box;
      box.show();
      t0 = Clock::now();
      size_t at = 0;
      for (size_t n = 0; n < kPieces && at < dump.size(); ++n) {  // a "%02x " field, or "; chars CR LF offset: "
        const size_t len = dump[at] == ';' ? dump.find(": ", at) + 2 - at : 3;
        kv::window::AppendText(&box, std::string_view(dump).substr(at, len));
        at += len;
      }
      hex_fields.add(ms_since(t0));
    }
  }
  run_show.print("Run Script shown (run, both boxes, painted)");
  hex_show.print("Hex View shown (both dumps, painted)");
  std::printf("  for comparison, %zu appends of a byte or a field (the whole display is 16 K-50 K of them):\n", kPieces);
  run_bytes.print("  Output Result, a byte at a time");
  hex_fields.print("  input dump, a field at a time");
  std::printf("  Debug Information %zu bytes, Hex View %zu bytes; target: each shown in under 100 ms\n", debug_len,
              hex_len);
  return debug_len > 0 && hex_len > 0 ? 0 : 1;  // empty boxes: nothing was measured
}
