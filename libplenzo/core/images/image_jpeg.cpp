// JPEG files through libjpeg with kvcodecs' source over the whole file. A
// file whose scans would cost more work or memory than kvcodecs allows is
// refused before libjpeg reads it; libjpeg's fatal errors jump back here; a
// file that ends early is fed an end-of-image marker so the decoder
// finishes, and then counts as damaged.
#include <cstdlib>
#include <cstring>

#include "codecs/jpeg_errors.h"
#include "codecs/jpeg_source.h"
#include "codecs/jpeg_work.h"
#include "libplenzo/core/images/image_internal.h"

namespace kv::ui::images {

// No object with a destructor may live in this frame: errors longjmp into it.
int32_t decode_jpeg(const uint8_t* data, size_t size, uint8_t** pixels, int32_t* width, int32_t* height,
                    PitchFn pitch) {
  if (kv::codecs::jpeg_work(data, size) != kv::codecs::JpegWork::kBounded) return -1;
  jpeg_decompress_struct cinfo;
  kv::codecs::JpegErrors err;
  kv::codecs::JpegMemorySource source;
  uint8_t* volatile out = nullptr;
  kv::codecs::use_jump_errors(cinfo, err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(out);
    return -1;
  }
  jpeg_create_decompress(&cinfo);
  kv::codecs::limit_scans(cinfo, err);
  kv::codecs::use_memory_source(cinfo, source, data, size);

  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !side_ok(cinfo.image_width) ||
      !side_ok(cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const int32_t w = static_cast<int32_t>(cinfo.output_width), h = static_cast<int32_t>(cinfo.output_height);
  if (source.premature || cinfo.output_components != 3 || !side_ok(w) || !side_ok(h)) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  if (pixels) {
    size_t pitch_bytes = 0;
    out = alloc_pixels(w, h, pitch, &pitch_bytes);
    if (!out) {
      jpeg_destroy_decompress(&cinfo);
      return -1;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
      // Each row is read into the end of its own pixel row, then widened in place.
      uint8_t* row = out + pitch_bytes * cinfo.output_scanline;
      uint8_t* rgb = row + pitch_bytes - size_t(w) * 3;
      JSAMPROW rows[1] = {rgb};
      if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
      auto* px = reinterpret_cast<uint32_t*>(row);
      for (int32_t x = 0; x < w; ++x)
        px[x] = uint32_t{rgb[3 * x]} << 16 | uint32_t{rgb[3 * x + 1]} << 8 | rgb[3 * x + 2];
      std::memset(row + size_t(w) * 4, 0, pitch_bytes - size_t(w) * 4);
    }
    jpeg_finish_decompress(&cinfo);
    if (source.premature) {
      jpeg_destroy_decompress(&cinfo);
      std::free(out);
      return -1;
    }
  }
  jpeg_destroy_decompress(&cinfo);
  *width = w;
  *height = h;
  if (pixels) *pixels = out;
  return 0;
}

}  // namespace kv::ui::images
