// Controls on the headless host with the installed skins (FreeType fonts):
//   message box - show_message_box: create, lay out, and the first frame
//                 with its full-window shade (closed again between runs);
//   tip hover   - one hover step of a tree-item tip: the sprite markup with a
//                 12 x 9 icon, a bold title and a 120 x 120 picture, moved
//                 and shown, then one frame (paths written with '\\' as the
//                 application writes them).
// Figures: p50, p99 and max in ms. Targets: p99 of each under 16 ms on 2 cores.
//
//   bench_controls [runs]
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libplenzo/controls/dialog/dialog.h"
#include "libplenzo/controls/registry.h"
#include "libplenzo/controls/tip/tip_popup.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/render/render.h"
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

void report(const char* what, const std::vector<double>& t) {
  std::printf("%s: p50 %.3f ms  p99 %.3f ms  max %.3f ms  (target p99 < 16 ms)\n", what, percentile(t, 0.5),
              percentile(t, 0.99), *std::max_element(t.begin(), t.end()));
}

bool write_png(const std::string& path, int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(60 + x * 3);
      p[1] = uint8_t(90 + y * 2);
      p[2] = 200;
      p[3] = 255;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(w);
  image.height = png_uint_32(h);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, px.data(), w * 4, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool short_run = kv::bench::short_mode(argc, argv);
  const int runs = short_run ? 10 : argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  kv::bench::UiStage stage;
  Instance* layer = create_instance(find_control_class(u"normalSprite"), get_root(), 0, 0,
                                    kCreateVisible | kCreateLayered, 3);
  set_dialog_layer(layer);
  ::plenzo::render_frame();

  std::vector<double> boxes;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    Instance* box = show_message_box(u"The configuration was written to the scanner.", u"Done", kDialogNotice);
    ::plenzo::render_frame();
    boxes.push_back(ms_since(t0));
    send_message(box, box, DIALOG_CLOSE, 0, 0);
    ::plenzo::render_frame();
  }
  report("message box, create to first frame", boxes);

  const std::string folder = (std::filesystem::temp_directory_path() / ("bench_controls_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(folder);
  write_png(folder + "/menu-parent.png", 12, 9);
  write_png(folder + "/picture.png", 120, 120);
  const std::string markup8 = "150,170,{<width=12,height=9,xpos=16,ypos=16,\"" + folder +
                              "\\menu-parent.png\">[r=0,g=0,b=255,xpos=26,ypos=16,bold,\"Reading modes\"]"
                              "<width=120,height=120,xpos=16,ypos=35,\"" + folder + "\\picture.png\">}";
  const std::u16string markup(markup8.begin(), markup8.end());
  Instance* tip = get_tip_popup();
  std::vector<double> hovers;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    send_message(tip, tip, TIP_SET_MARKUP, reinterpret_cast<intptr_t>(markup.c_str()), 0);
    send_message(tip, tip, TIP_MOVE, 200 + (i % 40), 150);
    send_message(tip, tip, TIP_SHOW, 1, 0);
    ::plenzo::render_frame();
    hovers.push_back(ms_since(t0));
  }
  report("tip hover step, tree-item markup", hovers);
  // The figures count only when the markup was built whole: title and both pictures.
  const auto* data = static_cast<const TipData*>(tip->container->control_data);
  int32_t built = 0;
  for (Instance* c = data->markup ? data->markup->container->first_child : nullptr; c; c = c->next) ++built;
  if (built != 3) std::printf("warning: the markup built %d objects instead of 3\n", built);
  const int status = built == 3 ? 0 : 1;  // otherwise nothing real was measured

  std::filesystem::remove_all(folder);
  set_dialog_layer(nullptr);
  stage.close();
  return status;
}
