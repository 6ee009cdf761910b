/*
 * Binds a pixel buffer to a raster target, chooses the span and colour-to-index routines, tracks
 * the current destination row, and owns the two error-diffusion lines. raster_use_pixel_buffer
 * copies the buffer's fields and then picks routines. raster_error_lines allocates the lines once;
 * each raster_select_row then rotates them. raster_free_error_lines releases them.
 */
#include "raster/raster_target.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "raster/pixel_formats.h"

namespace kv::raster {

namespace {

// An unknown format paints nothing and reads transparent black.
void write_none(RasterTarget*, int32_t, int32_t, const Rgbi*) {}
void read_none(RasterTarget*, int32_t x0, int32_t x1, Rgbi* buf) {
  for (int32_t x = x0; x < x1; ++x) buf[x - x0] = Rgbi{};
}

// Each entry holds three int32 errors, so 102 entries take 1224 bytes.
size_t error_line_bytes(const RasterTarget* rt) { return sizeof(int32_t) * 3 * static_cast<size_t>(rt->err_entries); }

}  // namespace

void raster_use_pixel_buffer(RasterTarget* rt, PixelBuffer* pb) {
  rt->buffer = pb;
  rt->palette = pb->palette;
  rt->bottom_up = pb->bottom_up;
  rt->pixels = pb->pixels;
  rt->stride = pb->stride;
  rt->format = pb->format;
  rt->width = pb->width;
  rt->height = pb->height;
  rt->x_offset = pb->x_offset;
  raster_pick_routines(rt);
}

void raster_pick_routines(RasterTarget* rt) {
  const bool known = rt->format >= 0 && rt->format < kFormatCount;
  rt->write_span = known ? kWriteSpan[rt->format] : write_none;
  rt->read_span = known ? kReadSpan[rt->format] : read_none;
  // Any dither mode outside 0 to 2 falls back to nearest-colour indexing.
  rt->to_index = rt->dither_mode >= 0 && rt->dither_mode < 3 ? kToIndex[rt->dither_mode] : to_index_nearest;
}

void raster_select_row(RasterTarget* rt, int32_t y) {
  rt->row_index = y;
  // Computed in 64 bits. Bottom-up with height 100 maps y 0 to memory row 99.
  const int64_t mem_row = rt->bottom_up ? int64_t{rt->height} - y - 1 : y;
  rt->row = rt->pixels + static_cast<ptrdiff_t>(mem_row * rt->stride);
  if (rt->err_line) {
    // The errors pushed down from the row above become this row's; the
    // other line starts empty for the row below.
    int32_t* t = rt->err_line;
    rt->err_line = rt->err_below;
    rt->err_below = t;
    std::memset(rt->err_below, 0, error_line_bytes(rt));
  }
}

bool raster_error_lines(RasterTarget* rt) {
  // Lines that already exist are reused as they are.
  if (rt->err_line) return true;
  const int64_t off = rt->x_offset < 0 ? -int64_t{rt->x_offset} : rt->x_offset;
  // One entry per pixel, plus two guards and the offset's magnitude: width 100 with offset -3
  // gives 105.
  const int64_t entries = int64_t{rt->width < 0 ? 0 : rt->width} + 2 + off;
  // Keeps entries times three within int32.
  if (entries > INT32_MAX / 3) return false;
  rt->err_entries = static_cast<int32_t>(entries);
  rt->err_line = static_cast<int32_t*>(std::calloc(static_cast<size_t>(entries) * 3, sizeof(int32_t)));
  rt->err_below = static_cast<int32_t*>(std::calloc(static_cast<size_t>(entries) * 3, sizeof(int32_t)));
  // If either allocation fails, both are released and err_entries is reset, so a later call starts
  // afresh.
  if (!rt->err_line || !rt->err_below) {
    raster_free_error_lines(rt);
    return false;
  }
  return true;
}

void raster_free_error_lines(RasterTarget* rt) {
  std::free(rt->err_line);
  std::free(rt->err_below);
  // Null lines make raster_select_row skip the rotation.
  rt->err_line = rt->err_below = nullptr;
  rt->err_entries = 0;
}

}  // namespace kv::raster
