// PNG files through libpng, read through the byte source, expanded to 8-bit
// RGB or RGBA. libpng's errors jump back here (an error handler that
// returned would make libpng abort).
#include <csetjmp>
#include <cstdlib>

#include "codecs/png_rgba.h"
#include "libplenzo/core/images/image_internal.h"

namespace kv::ui::images {

namespace {

// libpng's read callback. The io pointer is the ImageSource given to png_set_read_fn. A short read
// becomes a libpng error, which longjmps to decode_png's setjmp, so the decode answers -1.
void read_data(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<ImageSource*>(png_get_io_ptr(png));
  if (src->read(out, n) != n) png_error(png, "short read");
}

// a * c / 255, rounded.
inline uint32_t premultiplied(uint32_t c, uint32_t a) {
  // Worked: c = 255 and a = 128 give t = 32640, then (t + 128) >> 8 = 128, then (32640 + 128 +
  // 128) >> 8 = 128. With a = 255, every c comes back unchanged.
  const uint32_t t = a * c;
  return (t + ((t + 128) >> 8) + 128) >> 8;
}

struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Only decode_png frees this block, on its failure paths; release never does, as it frees only
  // the libpng structures and the row table.
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
  void release() {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::free(rows);
    rows = nullptr;
  }
};

}  // namespace

int32_t decode_png(ImageSource& src, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                   PitchFn pitch) {
  // Errors longjmp over this frame: the state has no destructor, and what
  // changes after setjmp is reached through a volatile pointer.
  PngState s;
  s.png = codecs::create_png_reader();
  if (!s.png) return -1;
  s.info = png_create_info_struct(s.png);
  if (!s.info) {
    s.release();
    return -1;
  }
  // A libpng error lands back at setjmp. Reaching the state through a volatile pointer lets that
  // handler see the pixels and rows stored after setjmp.
  PngState* volatile state = &s;
  if (setjmp(png_jmpbuf(s.png))) {
    std::free(state->pixels);
    state->release();
    return -1;
  }
  png_set_read_fn(state->png, &src, read_data);
  // libpng raises an error for wider or taller images inside png_read_info. The side check after
  // it also turns away zero sides.
  png_set_user_limits(state->png, static_cast<uint32_t>(side_limit()), static_cast<uint32_t>(side_limit()));
  png_read_info(state->png, state->info);
  const png_uint_32 w = png_get_image_width(state->png, state->info), h = png_get_image_height(state->png, state->info);
  if (!side_ok(w) || !side_ok(h)) {
    state->release();
    return -1;
  }
  // Size only: width and height are written, and alpha is left untouched.
  if (!pixels) {
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    state->release();
    return 0;
  }
  // Must come before the image is read, so that png_read_image fills every row with the whole
  // de-interlaced image.
  png_set_interlace_handling(state->png);
  bool has_alpha = false;
  if (!codecs::read_as_rgba8(state->png, state->info, &has_alpha)) {
    state->release();
    return -1;
  }
  size_t pitch_bytes = 0;
  state->pixels = alloc_pixels(static_cast<int32_t>(w), static_cast<int32_t>(h), pitch, &pitch_bytes);
  state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  if (!state->pixels || !state->rows) {
    std::free(state->pixels);
    state->release();
    return -1;
  }
  // The rows point into the caller's pitch-sized block, so libpng writes straight into the result
  // with no copy.
  for (png_uint_32 y = 0; y < h; ++y) state->rows[y] = state->pixels + pitch_bytes * y;
  png_read_image(state->png, state->rows);
  png_read_end(state->png, nullptr);
  // The loop reads 4 bytes per pixel, so the rows must be RGBA8 after read_as_rgba8. Each byte
  // quad is rewritten in place as one 32-bit pixel, and its four bytes are read before that slot
  // is written.
  for (png_uint_32 y = 0; y < h; ++y) {
    uint8_t* p = state->rows[y];
    auto* px = reinterpret_cast<uint32_t*>(p);
    for (png_uint_32 x = 0; x < w; ++x, p += 4) {
      const uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
      px[x] = has_alpha ? a << 24 | premultiplied(r, a) << 16 | premultiplied(g, a) << 8 | premultiplied(b, a)
                        : 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  *pixels = state->pixels;
  // The block now belongs to the caller.
  state->pixels = nullptr;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  *alpha = has_alpha ? 1 : 0;
  state->release();
  return 0;
}

}  // namespace kv::ui::images
