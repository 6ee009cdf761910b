// Window-host timings.
//   present: an 822 x 610 frame and a 1 x 20 strip on the headless and the Qt
//            host (offscreen unless QT_QPA_PLATFORM says otherwise), against
//            memcpy of the same bytes in this run (target: full frame under 2 ms);
//            for Qt also with the paint the window then does.
//   list:    list_directory of 10,000 files against readdir + stat of the
//            same folder in this run (target: within 1.5 x).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "libplenzo/core/files/dir_listing.h"
#include "libplenzo/host/headless_host.h"
#include "plenzo/host/qt_host.h"
#include "plenzo/shell/shell.h"
#include "bench_report.h"

using namespace kv::ui;

using namespace kv::host;

namespace fs = std::filesystem;
using namespace plenzo;

namespace {

// Median of `runs` timings of `fn`, in milliseconds.
double median_ms(int runs, const std::function<void()>& fn) {
  const std::vector<double> t = kv::bench::sorted_run_ms(runs, fn);
  return t[t.size() / 2];
}

volatile uint8_t g_sink;

void bench_present(Host& h, const char* name, bool paint) {
  const int stride = back_buffer_stride(kClientWidth);
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * kClientHeight);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 31);
  std::vector<uint8_t> copy(bits.size());
  const BackBuffer buffer{bits.data(), kClientWidth, kClientHeight, stride};
  struct Area {
    const char* what;
    Rect rect;
    size_t bytes;
  };
  const Area areas[] = {{"822 x 610", {0, 0, kClientWidth, kClientHeight}, bits.size()},
                        {"1 x 20", {400, 300, 401, 320}, 20 * 3}};
  for (const Area& a : areas) {
    const double present = median_ms(200, [&] {
      h.present(buffer, a.rect);
      if (paint) QCoreApplication::processEvents();
    });
    const double mem = median_ms(200, [&] {
      std::memcpy(copy.data(), bits.data(), a.bytes);
      g_sink = copy[a.bytes / 2];
    });
    std::printf("%-22s %-10s %9.4f ms   memcpy %9.4f ms   ratio %6.1f\n", name, a.what, present, mem,
                mem > 0 ? present / mem : 0.0);
  }
}

void bench_list() {
  const fs::path dir = fs::temp_directory_path() / ("kv-bench-list-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (int i = 0; i < 10000; ++i) std::ofstream(dir / ("file" + std::to_string(i) + ".conf")) << i;
  const std::u16string folder = (dir / "").u16string();
  size_t listed = 0;
  auto list = [&] {
    listed = 0;
    list_directory(
        folder.c_str(), [](void* n, const DirEntryInfo*) { ++*static_cast<size_t*>(n); }, &listed, 0, 0);
  };
  size_t stated = 0;
  auto plain = [&] {
    stated = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
      struct stat st;
      if (stat((dir.string() + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++stated;
    }
    closedir(d);
  };
  list();
  plain();  // warm the caches
  const double ours = median_ms(15, list);
  const double base = median_ms(15, plain);
  std::printf("list_directory 10,000  %9.3f ms   readdir+stat %9.3f ms   ratio %5.2f  (%zu / %zu files)\n", ours, base,
              ours / base, listed, stated);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  // The figures take seconds already; --short (the tests' run) changes nothing.
  (void)kv::bench::short_mode(argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  HeadlessHost headless;
  create_main_window(headless);
  bench_present(headless, "headless present", false);

  auto qt = QtHost::open(argc, argv);
  if (qt) {
    create_main_window(*qt);
    qt->show();
    QCoreApplication::processEvents();
    bench_present(*qt, "Qt present", false);
    bench_present(*qt, "Qt present + paint", true);
  }
  bench_list();
  return 0;
}
