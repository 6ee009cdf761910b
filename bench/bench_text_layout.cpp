// Text field layout with Liberation Sans 12 px (FreeType), on the headless
// host with the installed skins:
//   typing   - an editable field of 2,000 characters wrapped at 400 px; one
//              character typed mid-text, from the event record to the
//              rendered frame (p50, p99, max);
//   layout   - the whole text laid out again, against Qt's QTextLayout for
//              the same text, face and width (best of the runs);
//   appends  - 5,000 one-line appends to an editable wrapped field: the mean
//              of the last 500 against the first 500.
// Targets: typing p99 under 16 ms on 2 cores; layout within 2x of Qt;
// the last 500 appends within 2x of the first 500.
//
//   bench_text_layout [typed characters]
#include <QFont>
#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/text/text_field.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/key_states.h"
#include "libplenzo/host/headless_host.h"
#include "plenzo/app/app.h"
#include "ui_bench_support.h"
#include "plenzo/shell/shell.h"
#include "bench_report.h"

using namespace kv::ui;
using kv::bench::Clock;
using kv::bench::ms_since;
using kv::bench::percentile;

namespace {

// About 2,000 characters of words.
std::u16string sample_text(size_t n) {
  static const char16_t* words[] = {u"scanner", u"configuration", u"barcode", u"symbology", u"interface",
                                    u"the", u"of", u"and", u"Data", u"Matrix", u"PDF417", u"suffix", u"prefix",
                                    u"timeout", u"serial", u"port", u"115200", u"firmware", u"upgrade", u"mode"};
  std::u16string s;
  unsigned seed = 7;
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    s += words[(seed >> 16) % 20];
    s += u' ';
  }
  s.resize(n);
  return s;
}

Instance* editable_field(int32_t id, int32_t w, int32_t h) {
  static const uint8_t black[4] = {0, 0, 0, 255};
  define_text_class(0x7000 + id, w, h, kTextFont | kTextColour | kTextWrap, nullptr, 0, 240, u"arial", 0, 0, 0, black,
                    0);
  return create_instance(0x7000 + id, get_root(), 10, 10, kCreateVisible, 0x4000 + id);
}

}  // namespace

int main(int argc, char** argv) {
  const bool short_run = kv::bench::short_mode(argc, argv);
  const int typed = short_run ? 10 : argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QGuiApplication qt(qt_argc, argv);

  kv::bench::UiStage stage;
  ::plenzo::render_frame();

  // --- typing mid-text
  const std::u16string text = sample_text(2000);
  Instance* t = editable_field(1, 400, 560);
  TextField* f = text_field_of(t);
  set_text(f, text.data(), static_cast<int32_t>(text.size()), 3);
  text_focus_gained(f);
  move_caret(f, 1000, 0);
  ::plenzo::render_frame();
  std::vector<double> typing;
  for (int i = 0; i < typed; ++i) {
    const auto t0 = Clock::now();
    ::plenzo::dispatch_event({kv::host::kEventChar, i % 2 ? u'x' : u' ', 0});
    ::plenzo::render_frame();
    typing.push_back(ms_since(t0));
  }
  std::printf("typing mid-text (%d characters, 2000 + typed, 400 px):\n", typed);
  std::printf("  p50 %.3f ms  p99 %.3f ms  max %.3f ms  (target p99 < 16 ms)  lines %d\n", percentile(typing, 0.5),
              percentile(typing, 0.99), *std::max_element(typing.begin(), typing.end()), get_line_count(f));

  // --- whole layout against QTextLayout
  set_text(f, text.data(), static_cast<int32_t>(text.size()), 3);
  const int runs = short_run ? 5 : 50;
  double ours = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    layout_lines(f, nullptr);
    ours = std::min(ours, ms_since(t0));
  }
  const int our_lines = get_line_count(f);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  const QString qtext = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  double qt_best = 1e9;
  int qt_lines = 0;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    QTextLayout layout(qtext, font);
    layout.beginLayout();
    qt_lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(400);
      ++qt_lines;
    }
    layout.endLayout();
    qt_best = std::min(qt_best, ms_since(t0));
  }
  std::printf("whole layout, 2000 characters at 400 px (best of %d):\n", runs);
  std::printf("  ours %.3f ms (%d lines)  QTextLayout %.3f ms (%d lines)  ratio %.2f  (target <= 2)\n", ours,
              our_lines, qt_best, qt_lines, ours / qt_best);

  // --- appends
  Instance* log = editable_field(2, 400, 300);
  TextField* g = text_field_of(log);
  const std::u16string line = u"12:00:01 decoded 0123456789 (Code 128)\n";
  const int appends = short_run ? 1000 : 5000;
  std::vector<double> each;
  each.reserve(appends);
  for (int i = 0; i < appends; ++i) {
    const auto t0 = Clock::now();
    set_text(g, line.data(), static_cast<int32_t>(line.size()), 2);
    each.push_back(ms_since(t0));
  }
  double first = 0, last = 0;
  for (int i = 0; i < 500; ++i) {
    first += each[size_t(i)];
    last += each[size_t(appends - 500 + i)];
  }
  std::printf("%d one-line appends (%d lines):\n", appends, get_line_count(g));
  std::printf("  first 500 %.4f ms each  last 500 %.4f ms each  ratio %.2f  (target <= 2)\n", first / 500,
              last / 500, last / first);

  stage.close();
  return 0;
}
