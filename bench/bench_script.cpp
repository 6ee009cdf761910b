// Figures of the script interpreter (printed, not asserted), one core:
//  (a) a Top:/GoTo loop of 100000 iterations under a counting fake tick:
//      statements per second, one per time-out check (target >= 2 million);
//  (b) ParseSource of a 65535-byte script with 256 jump sources and the Sub
//      and label tables near capacity (target < 5 ms);
//  (c) ParseSource of 65535 bytes ending in an unclosed literal (target < 5 ms);
//  (d) a 16 KB Output$ built with + in a loop (quadratic by design).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kvscript/engine.h"
#include "bench_report.h"

using namespace kv::script;
using Clock = std::chrono::steady_clock;

namespace {

class NullSink : public ScriptSink {
 public:
  void Append(const char*, size_t size) override { bytes += size; }
  size_t bytes = 0;
};

class CountingTicks : public TickSource {
 public:
  uint32_t Tick() override { return ++reads; }
  uint32_t reads = 0;
};

struct Bench {
  std::unique_ptr<uint8_t[]> work{new uint8_t[kWorkAreaSize]};
  std::unique_ptr<uint8_t[]> store{new uint8_t[kStaticStoreSize]()};
  std::vector<uint8_t> input = std::vector<uint8_t>(16, 'i');
  std::vector<uint8_t> output = std::vector<uint8_t>(kOutputCapacity2D);
  NullSink sink;
  CountingTicks ticks;
  ScriptEngine engine{work.get(), kWorkAreaSize, store.get()};
  Bench() {
    engine.SetOutputSink(&sink);
    engine.SetTickSource(&ticks);
  }
  int run(uint16_t* out_length = nullptr) {
    InputRecord in{input.data(), static_cast<uint16_t>(input.size())};
    OutputRecord out{output.data(), 0, kOutputCapacity2D};
    uint8_t flags[2];
    const int r = engine.Executive_Source(&in, &out, 0, 0x7FFFFFFF, flags);
    if (out_length) *out_length = out.length;
    return r;
  }
};

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Median and maximum of `n` timings of f, in ms.
template <class F>
void time_it(int n, F f, double* median, double* worst) {
  const std::vector<double> ms = kv::bench::sorted_run_ms(n, f);
  *median = ms[ms.size() / 2];
  *worst = ms.back();
}

void loop_speed() {
  Bench b;
  const std::string script =
      "Sub Main\r\nTop:\r\nA0 = A0 + 1\r\nIf A0 < 100000 Then\r\nGoTo Top\r\nEnd If\r\nEnd Sub\r\n";
  if (b.engine.ParseSource(script) < 0) return (void)std::printf("(a) parse failed\n");
  double best = 0;
  uint32_t statements = 0;
  for (int rep = 0; rep < 5; ++rep) {
    b.ticks.reads = 0;
    const auto t0 = Clock::now();
    const int r = b.run();
    const double s = ms_since(t0) / 1000;
    statements = b.ticks.reads - 1;  // the first read sets the deadline
    if (r != 1) return (void)std::printf("(a) run failed: %d\n", r);
    best = std::max(best, statements / s);
  }
  std::printf("(a) Top:/GoTo loop, 100000 iterations: %u statements, %.2f million statements/s (target >= 2)\n",
              statements, best / 1e6);
}

// 65535 bytes: Main with 230 labels, 126 GoTos and 130 Calls (256 jump
// sources), 230 further Subs, the rest expression lines.
std::string big_script() {
  std::string main = "Sub Main\r\n";
  for (int i = 0; i < 230; ++i) main += "L" + std::to_string(i) + ":\r\n";
  for (int i = 0; i < 126; ++i) main += "GoTo L" + std::to_string(i) + "\r\n";
  for (int i = 0; i < 130; ++i) main += "Call F" + std::to_string(i) + "\r\n";
  std::string subs;
  for (int i = 0; i < 230; ++i) subs += "Sub F" + std::to_string(i) + "\r\nEnd Sub\r\n";
  const std::string tail = "End Sub\r\n";
  const std::string line = "A1 = (A0 + 12) * 3 - Len(S1$ + \"ab\") \\ 2\r\n";
  std::string body;
  while (main.size() + body.size() + line.size() + tail.size() + subs.size() <= 65535) body += line;
  std::string s = main + body + tail + subs;
  s.insert(0, std::string(65535 - s.size(), ' '));  // leading blanks to exactly 65535
  return s;
}

void parse_speed() {
  Bench b;
  const std::string big = big_script();
  const int r = b.engine.ParseSource(big);
  double median, worst;
  time_it(50, [&] { b.engine.ParseSource(big); }, &median, &worst);
  std::printf("(b) ParseSource, %zu bytes, 256 jump sources, 230 Subs, 230 labels: result %d, "
              "median %.3f ms, max %.3f ms (target < 5 ms)\n",
              big.size(), r, median, worst);

  const std::string open = "Sub Main\r\nS1$ = \"" + std::string(65535 - 17, 'x');
  const int r2 = b.engine.ParseSource(open);
  time_it(50, [&] { b.engine.ParseSource(open); }, &median, &worst);
  std::printf("(c) ParseSource, %zu bytes ending in an unclosed literal: result %d, median %.3f ms, max %.3f ms "
              "(target < 5 ms)\n",
              open.size(), r2, median, worst);
}

void concat_speed() {
  Bench b;
  const std::string script =
      "Sub Main\r\nTop:\r\nOutput$ = Output$ + \"0123456789abcdef\"\r\nIf Len(Output$) < 16384 Then\r\n"
      "GoTo Top\r\nEnd If\r\nEnd Sub\r\n";
  if (b.engine.ParseSource(script) < 0) return (void)std::printf("(d) parse failed\n");
  uint16_t length = 0;
  int r = 0;
  double median, worst;
  time_it(10, [&] { r = b.run(&length); }, &median, &worst);
  std::printf("(d) Output$ built to %u bytes with + (1024 appends): result %d, median %.2f ms, max %.2f ms\n", length,
              r, median, worst);
}

}  // namespace

int main(int argc, char** argv) {
  // The figures take seconds already; --short (the tests' run) changes nothing.
  (void)kv::bench::short_mode(argc, argv);
  loop_speed();
  parse_speed();
  concat_speed();
  return 0;
}
