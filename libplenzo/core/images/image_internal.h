// What the image decoders share: a byte source over a file handle or over
// memory, the side limit and the pixel block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libplenzo/core/images/images.h"

namespace kv::ui::images {

class ImageSource {
 public:
  ImageSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Opens the file for reading; ok() is false when it cannot be opened.
  explicit ImageSource(const char16_t* path);
  ~ImageSource();
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;
  bool ok() const { return !file_ || handle_ != -1; }
  // Up to n bytes; the count read, 0 at the end or on a failure.
  size_t read(void* buf, size_t n);
  // Everything left.
  bool read_rest(std::vector<uint8_t>* out);

 private:
  intptr_t handle_ = -1;
  bool file_ = false;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0, pos_ = 0;
};

// The largest side decoded: the installed context's image_side_limit when
// set (the fuzz targets keep their inputs small), else 16384.
int32_t side_limit();
bool side_ok(int64_t side);

// The output block: `height` rows of pitch(width) bytes (at least width x 4),
// zeroed; null when the pitch is too small or memory is short.
uint8_t* alloc_pixels(int32_t width, int32_t height, PitchFn pitch, size_t* row_bytes);

// Decoders. With pixels null only the size is read.
int32_t decode_bmp(const uint8_t* data, size_t size, bool header_only, uint8_t** pixels, int32_t* width,
                   int32_t* height, PitchFn pitch);
int32_t decode_nvi(const uint8_t* data, size_t size, bool header_only, uint8_t** pixels, int32_t* width,
                   int32_t* height, PitchFn pitch);
int32_t decode_jpeg(const uint8_t* data, size_t size, uint8_t** pixels, int32_t* width, int32_t* height,
                    PitchFn pitch);
int32_t decode_png(ImageSource& src, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                   PitchFn pitch);
int32_t decode_gif(ImageSource& src, uint8_t** pixels, int32_t* width, int32_t* height, PitchFn pitch);

struct BitmapPage;  // the bitmap registry's (bitmap_registry.cpp)

}  // namespace kv::ui::images

namespace kv::ui {

// The images part of the UI context.
struct ImagePart {
  images::BitmapPage* pages[256] = {};  // the bitmap registry, by the id's high byte
  uint32_t bmp_two_colours[2] = {0x000000, 0xFFFFFF};  // the last 1-bit BMP's palette
};

// The installed context's part, made at its first use; null when no context
// is installed.
ImagePart* image_part();

}  // namespace kv::ui
