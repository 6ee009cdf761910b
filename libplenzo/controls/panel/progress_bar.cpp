// "progressBar": a framed background with a fill scaled to value / max.
#include <algorithm>

#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"

namespace kv::ui {

namespace {

constexpr Rgba kFrameColour{163, 186, 233, 255};

// Destroy handler: returns the control data to the stage pool and nulls the slot so progress_data
// answers null afterwards.
int32_t progress_event(int32_t event, Instance* bar, intptr_t, intptr_t) {
  if (event != kEventDestroy || !bar || !bar->container) return 0;
  pool_free(stage_pool(), bar->container->control_data);
  bar->container->control_data = nullptr;
  return 0;
}

}  // namespace

ProgressData* progress_data(Instance* bar) {
  return bar && bar->container ? static_cast<ProgressData*>(bar->container->control_data) : nullptr;
}

int32_t progress_bar_create(int32_t, Instance* bar, intptr_t, intptr_t) {
  if (!bar || !bar->container) return 0;
  auto* d = static_cast<ProgressData*>(pool_calloc(stage_pool(), sizeof(ProgressData)));
  if (!d) return 0;
  bar->container->control_data = d;
  set_event_handler(bar, kEventDestroy, &progress_event);
  // The default frame is 100 x 20 with an inner area of 98 x 19 at (2, 1); the background (id 1)
  // and the fill (id 2) are both stretched to it.
  draw_progress_frame(bar, 100, 20);
  d->width = 98;
  d->height = 19;
  d->bar = create_instance(kProgressBackground, bar, 2, 1, kCreateVisible, 1);
  d->fill = create_instance(kProgressFill, bar, 2, 1, kCreateVisible, 2);
  scale_to_size(d->bar, d->width, d->height);
  scale_to_size(d->fill, d->width, d->height);
  set_message_proc(bar, &progress_bar_proc);
  return 0;
}

intptr_t progress_bar_proc(int32_t message, Instance*, Instance* bar, intptr_t p, intptr_t n) {
  if (!progress_data(bar)) return 0;
  switch (message) {
    case PROGRESS_SET_POS:
      progress_bar_set_pos(bar, static_cast<int32_t>(p), static_cast<int32_t>(n));
      break;
    case MSG_SET_SIZE:
      progress_bar_set_size(bar, static_cast<int32_t>(p), static_cast<int32_t>(n));
      // A resize leaves the fill stretched to the full width, so the position is reset to 0 of
      // 1000, an empty bar.
      progress_bar_set_pos(bar, 0, 1000);
      break;
    default:
      break;
  }
  return 0;
}

void draw_progress_frame(Instance* bar, int32_t w, int32_t h) {
  clear_drawing(bar);
  // The frame is one pixel larger than w x h, with a vertical line at x 1.
  draw_frame(bar, 0, 0, w + 1, h + 1, kFrameColour, 1);
  draw_line(bar, 1, 0, 1, h, kFrameColour, 1);
}

void progress_bar_set_size(Instance* bar, int32_t w, int32_t h) {
  ProgressData* d = progress_data(bar);
  if (!d) return;
  d->width = w;
  d->height = h;
  // The frame surrounds the inner size: two extra pixels across, one down.
  draw_progress_frame(bar, w + 2, h + 1);
  scale_to_size(d->bar, w, h);
  scale_to_size(d->fill, w, h);
  mark_container_dirty(bar->container);
}

void progress_bar_set_pos(Instance* bar, int32_t value, int32_t max) {
  ProgressData* d = progress_data(bar);
  if (!d || !d->fill) return;
  // The scale divides by max: without a positive max nothing is filled.
  if (max <= 0) value = 0, max = 1;
  value = std::clamp(value, 0, max);
  const int32_t class_w = std::max(class_width(kProgressFill), 1);
  // 16.16 fixed-point scale of the fill image, computed in 64 bits: width x value / max / class
  // width. Width 98, value 50 of 100 and a 10 px fill class give 321126, about 4.9.
  const int64_t scale = ((int64_t{d->width} * value) << 16) / max / class_w;
  const int32_t sx = static_cast<int32_t>(scale) | 1;  // never 0
  d->fill->matrix.sx = sx;
  d->fill->matrix.kind = kMatrixScale;
  // sy is kept, so only the horizontal extent follows the value.
  set_content_transform(d->fill, 0, 0, sx, d->fill->matrix.sy, kMatrixScale);
  mark_container_dirty(bar->container);
}

}  // namespace kv::ui
