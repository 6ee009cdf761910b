// Anti-aliasing: the runs of one pixel row (quarter pixels, half-open,
// partitioning the clip) record, per sub-scan-line, which styles cover them
// front to back. After the fourth sub-scan-line the row is resolved: runs
// fully covered by one opaque style on all four are painted like plain
// spans; partly covered pixels go through a 16-weight accumulator and are
// blended over the destination with coverage / 16 of their colour.
#pragma once
#include <cstdint>

#include "raster/raster_target.h"
#include "raster/rgbi.h"

namespace kv::raster {

constexpr int kRunLayers = 12;  // styles kept per sub-scan-line; later ones overwrite the last

struct CoverageRun {
  int32_t x0 = 0, x1 = 0;  // quarter pixels
  CoverageRun* next = nullptr;
  uint8_t count = 0;        // sub-scan-lines recorded (0 to 4)
  uint8_t kinds = 0;        // union of the recorded styles' kinds (0: all solid)
  uint8_t uniform = 1;      // every sub-scan-line records the same styles
  uint8_t translucent = 0;  // a recorded style is transparent
  uint8_t layers[4]{};
  FillStyle* styles[4][kRunLayers]{};
};

// One run over the clip's width; null when the pool is empty.
CoverageRun* init_coverage_run(RasterTarget* rt);
// Cuts run at x; returns the right part, or null when the pool is empty.
CoverageRun* split_run(RasterTarget* rt, CoverageRun* run, int32_t x);
// Records the visible styles as the run's next sub-scan-line.
void record_layers(RasterTarget* rt, CoverageRun* run);
// Records [start, end) on the current sub-scan-line.
void record_span(RasterTarget* rt, int32_t start, int32_t end);
// Paints pixel row py from the runs and gives them back, or keeps them for
// the next row when they repeat.
void resolve_coverage_row(RasterTarget* rt, int32_t py, bool keep_runs = false);
// The run's colour at pixel x of row py: the sum of its recorded
// sub-scan-lines' composites (0 to 4 x 255 a channel), as the two Rgbi words.
void sample_run_pixel(const CoverageRun* run, int32_t x, int32_t py, uint32_t* w0, uint32_t* w1);
// Reads the destination, blends buf over it and writes it back.
void blend_span(RasterTarget* rt, int32_t x0, int32_t x1, const Rgbi* buf);
void blend_pixel(RasterTarget* rt, int32_t x, const Rgbi& c);

}  // namespace kv::raster
