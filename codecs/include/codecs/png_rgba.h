// libpng set up the one way the suite reads PNG: fatal errors jump back to
// the caller's setjmp(png_jmpbuf(png)) (a handler that returned would make
// libpng abort), warnings are not printed, and rows come as 8-bit RGBA
// whatever the file holds (palette, grey, 16-bit, tRNS; an opaque file gets
// 0xFF alpha).
#pragma once

#include <png.h>

namespace kv::codecs {

// A read struct with the jumping errors and silent warnings; null when
// libpng has no memory for it.
png_structp create_png_reader();

// After png_read_info (and png_set_interlace_handling, where wanted): the
// transforms to 8-bit RGBA, then png_read_update_info. False when the rows
// would still not be 8-bit RGBA; else *alpha says whether the file has alpha
// of its own.
bool read_as_rgba8(png_structp png, png_infop info, bool* alpha);

}  // namespace kv::codecs
