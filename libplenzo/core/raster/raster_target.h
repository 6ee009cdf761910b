// The destination of the rasterizer: the pixel buffer it paints into and the
// scan converter's record: what the pixel writers, readers and blenders use
// (row, offsets, palette, dither state), then the scan converter's own state
// (scan.h has its operations).
#pragma once
#include <cstdint>

#include "raster/geometry.h"
#include "raster/rgbi.h"

namespace kv::raster {

struct Palette;
struct RasterTarget;
struct FillStyle;
struct Edge;
struct ActiveEdge;
struct CoverageRun;
struct SolidCell;
struct BlockPool;

enum PixelFormat : int32_t {
  kFormat1 = 0,    // 1 bit, palettized
  kFormat2 = 1,    // 2 bits, palettized
  kFormat4 = 2,    // 4 bits, palettized
  kFormat8 = 3,    // 8 bits, palettized
  kFormat555 = 4,  // 16 bits 5-5-5
  kFormat565 = 5,  // 16 bits 5-6-5
  kFormat24 = 6,   // bytes blue, green, red (the system's back buffer, bottom-up)
  kFormat32 = 7,   // little-endian words alpha << 24 | red << 16 | green << 8 | blue
  kFormat32b = 8,  // the same
};
constexpr int kFormatCount = 9;

// Bits per pixel by format.
constexpr int32_t kFormatBits[kFormatCount] = {1, 2, 4, 8, 16, 16, 24, 32, 32};

struct PixelBuffer {
  void* owner = nullptr;  // must be set for the buffer to be valid
  int32_t bottom_up = 0;  // 1: row 0 of the image is the last row in memory
  int32_t x_offset = 0;   // pixels added to every x
  Palette* palette = nullptr;
  int32_t width = 0, height = 0;
  int32_t bits_per_pixel = 0;
  int32_t stride = 0;  // bytes per row
  uint8_t* pixels = nullptr;
  int32_t format = kFormat24;
};

// Per-format routines over the half-open span [x0, x1) of the current row.
using WriteSpanFn = void (*)(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf);
using ReadSpanFn = void (*)(RasterTarget* rt, int32_t x0, int32_t x1, Rgbi* buf);
// Colours to palette indices by the dither mode.
using ToIndexFn = void (*)(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf, uint8_t* out);

enum DitherMode : int32_t { kDitherNearest = 0, kDitherOrdered = 1, kDitherDiffused = 2 };

struct RasterTarget {
  int32_t dither_mode = kDitherOrdered;
  // 1: the fast paths (fast_paths.h) run; tests and benchmarks set 0 to
  // compare them with the general paths.
  int32_t fast_paths = 1;
  // The bound buffer and copies of the fields the routines read.
  PixelBuffer* buffer = nullptr;
  Palette* palette = nullptr;
  int32_t bottom_up = 0;
  uint8_t* pixels = nullptr;
  int32_t stride = 0;
  int32_t format = kFormat24;
  int32_t width = 0, height = 0;
  int32_t x_offset = 0;
  // Phases of solid 4 x 4 patterns.
  int32_t x_phase = 0, y_phase = 0;
  // Error diffusion: per entry three errors (red, green, blue); entry x +
  // offset + 1 belongs to pixel x. err_line receives this row's errors (and
  // carries those from the row above); err_below collects the next row's.
  int32_t* err_line = nullptr;
  int32_t* err_below = nullptr;
  int32_t err_entries = 0;
  // The current destination row and its pixel row y (image coordinates).
  uint8_t* row = nullptr;
  int32_t row_index = 0;
  WriteSpanFn write_span = nullptr;
  ToIndexFn to_index = nullptr;
  ReadSpanFn read_span = nullptr;

  // The scan converter.
  int32_t antialias = 1;     // 1: coordinates are quarter pixels
  int32_t smoothing = 1;     // bitmap smoothing allowed
  int32_t solid_dither = 1;  // solid colours in palettized formats: 1 two-colour dither, 2 plain spans
  // Device units, half-open at xmax and ymax; multiples of 4 with anti-aliasing.
  RRect clip{};
  RRect bounds{};  // {0, width, 0, height} in pixels
  // Styles inside at the current x, highest depth first, and where the last
  // span ended.
  FillStyle* styles = nullptr;
  int32_t last_x = 0;
  // Edges crossing the current row, sorted by x, and the last insertion.
  ActiveEdge* active = nullptr;
  ActiveEdge* insert_hint = nullptr;
  // One list of edges per row of the clip, by first row.
  Edge** buckets = nullptr;
  int32_t bucket_capacity = 0;
  int32_t row_count = 0;
  // The bucket indexes holding edges (low > high: none); the scan starts at
  // the first and clearing touches only these.
  int32_t bucket_low = 1, bucket_high = 0;
  int32_t edges_present = 0;
  int32_t y = 0;  // current row, device units
  // Anti-aliasing: the runs of the current pixel row and the next one a span
  // may reach.
  CoverageRun* runs = nullptr;
  CoverageRun* run_cursor = nullptr;
  // Anti-aliasing of opaque solid paints (solid_rows.h): on for the current
  // scan; per pixel of the clip (from solid_base, device units) the row's sums, with a
  // bit for each pixel whose sums were touched (words solid_low to
  // solid_high, none when low > high); how many sub-scan-lines a scanned
  // one stands for.
  int32_t solid_rows = 0;
  SolidCell* solid_cells = nullptr;
  uint64_t* solid_marks = nullptr;
  int32_t solid_cell_count = 0;
  int32_t solid_base = 0;
  int32_t solid_low = 1, solid_high = 0;
  int32_t solid_weight = 1;
  BlockPool* edge_pool = nullptr;  // ActiveEdge, 64 a chunk
  BlockPool* run_pool = nullptr;   // CoverageRun, 128 a chunk
  BlockPool* ramp_pool = nullptr;  // 257-entry gradient ramps, 16 a chunk
  BlockPool* lut_pool = nullptr;   // 1025-byte colour lookup tables, 8 a chunk
};

// Copies the buffer's fields and picks the per-format routines.
void raster_use_pixel_buffer(RasterTarget* rt, PixelBuffer* pb);
// Picks the write, read and colour-to-index routines for the format and dither mode.
void raster_pick_routines(RasterTarget* rt);
// Makes pixel row y current (row h - y - 1 in memory when bottom-up) and
// moves the error lines on by one row.
void raster_select_row(RasterTarget* rt, int32_t y);
// The error lines, allocated zeroed on first use; false when memory is short.
bool raster_error_lines(RasterTarget* rt);
void raster_free_error_lines(RasterTarget* rt);

}  // namespace kv::raster
