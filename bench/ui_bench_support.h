// What the UI benchmarks share: timing helpers and plenzo's stage on the
// headless host with the installed skins (FreeType fonts) and a plain
// 822 x 610 page (id 2) under the root.
#pragma once
#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "libplenzo/controls/registry.h"
#include "libplenzo/core/context/context.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/render/render.h"
#include "libplenzo/host/headless_host.h"
#include "plenzo/app/app.h"
#include "plenzo/shell/shell.h"

namespace kv::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The value at fraction p (0..1) of the sorted values.
inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5))];
}

struct UiStage {
  kv::host::HeadlessHost host;
  kv::ui::Context ui{{.host = &host}};
  kv::ui::ContextScope scope{ui};
  kv::ui::Instance* page = nullptr;
  std::optional<::plenzo::Shell> shell;  // the shell that dispatches and renders

  UiStage() {
    using namespace kv::ui;
    shell.emplace(kv::ui::library_entry_points(), ::plenzo::AppEntryPoints{});
    host.create_window({0, 0, kv::host::kClientWidth, kv::host::kClientHeight});
    create_back_buffer(&host);
    render_init();
    stage_init();
    register_control_classes();
    page = create_instance(find_control_class(u"normalSprite"), get_root(), 0, 0, kCreateVisible, 2);
    draw_rect(page, 0, 0, 822, 610, Rgba{240, 245, 252, 255});
  }

  // Takes the stage down again.
  void close() {
    kv::ui::stage_exit();
    kv::ui::render_exit();
    kv::ui::destroy_back_buffer();
    shell.reset();
  }
};

}  // namespace kv::bench
