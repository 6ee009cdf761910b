// Frames of the render front end on the headless host, render to blit:
//   hover  - a 100 x 30 button (a skin bitmap and a 12 px label) over a
//            window-sized background image, marked for redraw each frame;
//   texts  - 200 text components (a box and a 12 px label each) redrawn
//            whole, as when a page of settings appears.
// Text components are drawn by a stand-in for the text field control: a box
// (render_text_box) and one run (render_text_run).
//
// Figures: ms a frame (best and mean). Targets: hover under 1 ms, 200 text
// components under 16 ms.
//
//   bench_frame [frames] [--short]   (--short: a few frames, for the tests)
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/images/images.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/host/headless_host.h"
#include "bench_report.h"

using namespace kv::ui;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A PNG of w x h with a soft pattern.
bool write_png(const std::string& path, int w, int h, int seed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      row[3 * x] = static_cast<png_byte>(180 + (x + seed) % 60);
      row[3 * x + 1] = static_cast<png_byte>(190 + y % 50);
      row[3 * x + 2] = static_cast<png_byte>(230 - (x * y + seed) % 40);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// The stand-in text field: a label in a box.
struct Label {
  std::u16string text;
  int32_t w, h;
};
std::vector<Label*> g_labels;

void draw_label(TextField* field, const Matrix& m) {
  const Label* l = reinterpret_cast<const Label*>(field);
  const int32_t x = m.tx / 20, y = m.ty / 20;
  const Rgba paper{250, 250, 245, 255}, ink{20, 20, 60, 255}, edge{120, 120, 120, 255};
  render_text_box(x, y, l->w, l->h, 1, &paper, &edge, 1);
  render_set_font(u"Arial", 0, 0);
  render_set_font_size(12);
  render_set_text_color(&ink);
  render_text_run(l->text.data(), x + 3, y + l->h - 4, static_cast<int32_t>(l->text.size()), 0, 0, 0, 0, nullptr);
}

struct Timing {
  double best = 1e9, total = 0;
  int n = 0;
  void add(double ms) {
    best = std::min(best, ms);
    total += ms;
    ++n;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool short_run = kv::bench::short_mode(argc, argv);
  const int frames = short_run ? 8 : argc > 1 && argv[1][0] != '-' ? std::max(1, std::atoi(argv[1])) : 200;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_frame_XXXXXX";
  if (!mkdtemp(dir.data())) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  struct RemoveDir {
    std::string path;
    ~RemoveDir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } remove_dir{dir};
  if (!write_png(dir + "/background.png", kv::host::kClientWidth, kv::host::kClientHeight, 0) ||
      !write_png(dir + "/button.png", 100, 30, 7)) {
    std::fprintf(stderr, "cannot write the images\n");
    return 1;
  }

  kv::host::HeadlessHost host;
  Context context({.host = &host});
  ContextScope current(context);
  host.create_window({0, 0, kv::host::kClientWidth, kv::host::kClientHeight});
  create_back_buffer(&host);
  render_init();
  stage_init();
  TextFieldOps ops{};
  ops.create = [](TextClass*, Container*) {
    auto* l = new Label{u"Setting " + std::u16string(1, char16_t(u'A' + g_labels.size() % 26)) + u" = 115200", 120, 18};
    g_labels.push_back(l);
    return reinterpret_cast<TextField*>(l);
  };
  ops.free = [](TextField*) {};
  ops.size = [](TextField* f, int32_t* w, int32_t* h) {
    *w = reinterpret_cast<Label*>(f)->w;
    *h = reinterpret_cast<Label*>(f)->h;
  };
  set_text_field_ops(&ops);
  set_draw_text_field(draw_label);

  Stage* stage = current_stage();
  Instance* root = get_root();
  define_bitmap_class(stage, 0x6001, (dir + "/background.png").c_str(), 0, 0);
  define_bitmap_class(stage, 0x6002, (dir + "/button.png").c_str(), 0, 0);
  define_text_class(0x7001, 120, 18, 0, nullptr, 0, 0, nullptr, 0, 0, 0, nullptr, 0);
  const int32_t box = register_component_class(u"box", nullptr);
  create_instance(0x6001, root, 0, 0, kCreateVisible, 0x4001);
  Instance* button = create_instance(box, root, 300, 200, kCreateVisible, 0x4002);
  create_instance(0x6002, button, 0, 0, kCreateVisible, 0x4001);
  Instance* caption = create_instance(0x7001, button, 10, 6, kCreateVisible, 0x4002);
  reinterpret_cast<Label*>(caption->container->text_field)->w = 80;
  stage_render_frame();

  Timing hover;
  for (int i = 0; i < frames; ++i) {
    mark_dirty(button);
    const Clock::time_point t0 = Clock::now();
    stage_render_frame();
    hover.add(ms_since(t0));
  }

  Instance* page = create_instance(box, root, 0, 0, kCreateVisible, 0x4003);
  for (int i = 0; i < 200; ++i) create_instance(0x7001, page, 10 + (i % 6) * 135, 40 + (i / 6) * 17, kCreateVisible, 0x4001 + i);
  stage_render_frame();
  Timing texts;
  for (int i = 0; i < frames / 4 + 1; ++i) {
    mark_dirty(page);
    const Clock::time_point t0 = Clock::now();
    stage_render_frame();
    texts.add(ms_since(t0));
  }
  const bool saved = host.save_png(dir + "/frame.png");

  std::printf("%-32s %8s %8s %8s\n", "frame (render to blit)", "best ms", "mean ms", "target");
  std::printf("%-32s %8.3f %8.3f %8s\n", "hover 100 x 30 button", hover.best, hover.total / hover.n, "< 1");
  std::printf("%-32s %8.3f %8.3f %8s\n", "200 text components", texts.best, texts.total / texts.n, "< 16");

  stage_exit();
  render_exit();
  destroy_back_buffer();
  for (Label* l : g_labels) delete l;
  // Nothing drawn is nothing measured.
  if (!saved || hover.n == 0 || texts.n == 0) {
    std::fprintf(stderr, "no frame was drawn\n");
    return 1;
  }
  return 0;
}
