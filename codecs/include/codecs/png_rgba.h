// libpng set up the one way the suite reads PNG: fatal errors jump back to
// the caller's setjmp(png_jmpbuf(png)) (a handler that returned would make
// libpng abort), warnings are not printed, and rows come as 8-bit RGBA
// whatever the file holds (palette, grey, 16-bit, tRNS; an opaque file gets
// 0xFF alpha). Of the chunks, only those the rows need (IHDR, PLTE, tRNS,
// IDAT, IEND) are read: every other one is passed over unread, so no chunk's
// data is ever held, and a chunk that claims more bytes than the file holds
// costs nothing before the file runs out.
#pragma once

#include <png.h>

namespace kv::codecs {

// A read struct with the jumping errors and silent warnings; null when
// libpng has no memory for it. With `out_of_memory`, *out_of_memory is set
// when an allocation of libpng's (or zlib's under it) finds no memory: that
// error is the memory's, not the file's.
png_structp create_png_reader(bool* out_of_memory = nullptr);

// After png_read_info (and png_set_interlace_handling, where wanted): the
// transforms to 8-bit RGBA, then png_read_update_info. False when the rows
// would still not be 8-bit RGBA; else *alpha says whether the file has alpha
// of its own.
bool read_as_rgba8(png_structp png, png_infop info, bool* alpha);

}  // namespace kv::codecs
