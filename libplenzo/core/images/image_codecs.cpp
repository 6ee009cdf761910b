// Codec selection, the path entry points and the byte source.
#include <cstdlib>
#include <cstring>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/images/image_internal.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace images {

namespace {

// The ceiling for side_limit, whatever the configuration says.
constexpr int32_t kSideLimit = 16384;

}  // namespace

// A file source. ok() goes false when the handle comes back invalid.
ImageSource::ImageSource(const char16_t* path) : file_(true) {
  handle_ = kv::host::open_file_handle(path, kv::host::kFileRead);
}

ImageSource::~ImageSource() {
  if (handle_ != kv::host::kInvalidHandle) kv::host::close_file(handle_);
}

size_t ImageSource::read(void* buf, size_t n) {
  if (!file_) {
    // Memory sources copy at most what remains past pos_, so a read at the end answers 0.
    const size_t k = n < size_ - pos_ ? n : size_ - pos_;
    if (k) std::memcpy(buf, data_ + pos_, k);
    pos_ += k;
    return k;
  }
  if (handle_ == kv::host::kInvalidHandle) return 0;
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buf);
  while (done < n) {
    // File reads go in chunks of at most 1 GiB, so each count fits the uint32 parameter and the
    // int result. The loop stops at the first read that gives nothing or fails.
    const uint32_t chunk = n - done > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(n - done);
    const int got = kv::host::read_file_bytes(handle_, out + done, chunk);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool ImageSource::read_rest(std::vector<uint8_t>* out) {
  out->clear();
  // Appends 64 KiB blocks until a read answers 0. The result depends only on ok(), so a read that
  // fails partway ends the data as an end of file would.
  uint8_t block[65536];
  for (;;) {
    const size_t got = read(block, sizeof block);
    if (got == 0) break;
    out->insert(out->end(), block, block + got);
  }
  return ok();
}

int32_t side_limit() {
  const Context* c = current_context();
  // A limit outside 1..16384, including 0 when there is no context, falls back to 16384. A limit
  // of 20000 gives 16384, and 800 gives 800.
  const int32_t limit = c ? c->config.image_side_limit : 0;
  return limit > 0 && limit <= kSideLimit ? limit : kSideLimit;
}

bool side_ok(int64_t side) { return side > 0 && side <= side_limit(); }

uint8_t* alloc_pixels(int32_t width, int32_t height, PitchFn pitch, size_t* row_bytes) {
  // The pitch callback may widen rows, but fewer than width × 4 bytes fails. Width 10 without a
  // callback gives 40-byte rows, which calloc zeroes, padding included.
  const int64_t min_row = int64_t{width} * 4;
  const int64_t row = pitch ? pitch(width) : min_row;
  if (row < min_row) return nullptr;
  *row_bytes = static_cast<size_t>(row);
  return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(height), static_cast<size_t>(row)));
}

}  // namespace images

using images::ImageSource;

namespace {

bool ends_with(const char16_t* path, const char* ext) {
  size_t n = 0;
  while (path[n]) ++n;
  // Compares the last four characters exactly, so paths under four characters never match. With
  // the codec table, only an all-lowercase or all-uppercase extension is recognised.
  if (n < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (path[n - 4 + i] != static_cast<char16_t>(ext[i])) return false;
  return true;
}

// Header-only readers take this many bytes.
int32_t read_head(const char16_t* path, size_t want, int32_t codec, int32_t* width, int32_t* height) {
  ImageSource src(path);
  // want must not exceed 64; the callers pass 54 and 7. A shorter file yields fewer bytes, which
  // the decoders reject.
  if (!src.ok()) return -1;
  uint8_t head[64];
  const size_t got = src.read(head, want);
  // Null pixels makes the BMP and NVI decoders stop after the header.
  return decode_image_bytes(codec, head, got, nullptr, width, height, nullptr, nullptr);
}

int32_t read_whole(const char16_t* path, int32_t codec, uint8_t** pixels, int32_t* width, int32_t* height,
                   int32_t* alpha, PitchFn pitch) {
  ImageSource src(path);
  std::vector<uint8_t> bytes;
  // The whole file is read into memory before any decoding.
  if (!src.ok() || !src.read_rest(&bytes)) return -1;
  return decode_image_bytes(codec, bytes.data(), bytes.size(), pixels, width, height, alpha, pitch);
}

}  // namespace

int32_t decode_image_bytes(int32_t codec, const uint8_t* data, size_t size, uint8_t** pixels, int32_t* width,
                           int32_t* height, int32_t* alpha, PitchFn pitch) {
  int32_t w = 0, h = 0, a = 0;
  uint8_t* px = nullptr;
  // Results go into locals and reach the caller only on success, so a failure leaves every output
  // untouched.
  uint8_t** out = pixels ? &px : nullptr;
  int32_t r = -1;
  switch (codec) {
    case kCodecBmp:
      r = images::decode_bmp(data, size, !pixels, out, &w, &h, pitch);
      break;
    case kCodecNvi:
      r = images::decode_nvi(data, size, !pixels, out, &w, &h, pitch);
      break;
    case kCodecJpeg:
      r = images::decode_jpeg(data, size, out, &w, &h, pitch);
      break;
    case kCodecPng: {
      // PNG and GIF read through a byte source, here one over the memory block.
      ImageSource src(data, size);
      r = images::decode_png(src, out, &w, &h, &a, pitch);
      break;
    }
    case kCodecGif: {
      ImageSource src(data, size);
      r = images::decode_gif(src, out, &w, &h, pitch);
      break;
    }
    default:
      break;
  }
  if (r != 0) return -1;
  if (pixels) *pixels = px;
  if (width) *width = w;
  if (height) *height = h;
  // Only PNG reports alpha; the other codecs leave it 0.
  if (alpha) *alpha = a;
  return 0;
}

int32_t select_image_codec(const char16_t* path, ImageCodec* out) {
  static const struct {
    int32_t codec;
    const char* lower;
    const char* upper;
    ImageCodec functions;
  } kTable[] = {
      {kCodecBmp, ".bmp", ".BMP", {read_bmp_size, read_bmp_pixels}},
      {kCodecJpeg, ".jpg", ".JPG", {read_jpeg_size, read_jpeg_pixels}},
      {kCodecPng, ".png", ".PNG", {read_png_size, read_png_pixels}},
      {kCodecGif, ".gif", ".GIF", {read_gif_size, read_gif_pixels}},
      {kCodecNvi, ".nvi", ".NVI", {read_nvi_size, read_nvi_pixels}},
  };
  // The functions are cleared first, so an unknown or null path leaves them null. The first table
  // row whose extension matches wins.
  if (out) *out = ImageCodec{};
  if (!path) return kCodecNone;
  for (const auto& e : kTable)
    if (ends_with(path, e.lower) || ends_with(path, e.upper)) {
      if (out) *out = e.functions;
      return e.codec;
    }
  return kCodecNone;
}

int32_t get_image_size(const char16_t* path, int32_t* width, int32_t* height) {
  ImageCodec codec;
  if (select_image_codec(path, &codec) == kCodecNone) return -1;
  // Any nonzero codec result is flattened to -1.
  return codec.size(path, width, height) == 0 ? 0 : -1;
}

int32_t load_image_file(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                        PitchFn pitch) {
  ImageCodec codec;
  if (select_image_codec(path, &codec) == kCodecNone) return -1;
  return codec.pixels(path, pixels, width, height, alpha, pitch) == 0 ? 0 : -1;
}

// Blocks from alloc_pixels come from calloc, so free releases them.
void free_image_pixels(void* pixels) { std::free(pixels); }

int32_t read_bmp_size(const char16_t* path, int32_t* width, int32_t* height) {
  // 54 bytes cover both BMP headers, which is enough for decode_bmp's header-only path.
  return read_head(path, 54, kCodecBmp, width, height);
}

int32_t read_nvi_size(const char16_t* path, int32_t* width, int32_t* height) {
  return read_head(path, 7, kCodecNvi, width, height);
}

int32_t read_jpeg_size(const char16_t* path, int32_t* width, int32_t* height) {
  // The whole file is read, but decode_jpeg, given no pixels, stops before reading any scanlines.
  return read_whole(path, kCodecJpeg, nullptr, width, height, nullptr, nullptr);
}

int32_t read_png_size(const char16_t* path, int32_t* width, int32_t* height) {
  // Streams the file through the PNG decoder without reading it whole. The outputs are written
  // only on success.
  ImageSource src(path);
  int32_t w = 0, h = 0, a = 0;
  if (!src.ok() || images::decode_png(src, nullptr, &w, &h, &a, nullptr) != 0) return -1;
  *width = w;
  *height = h;
  return 0;
}

int32_t read_gif_size(const char16_t* path, int32_t* width, int32_t* height) {
  ImageSource src(path);
  int32_t w = 0, h = 0;
  if (!src.ok() || images::decode_gif(src, nullptr, &w, &h, nullptr) != 0) return -1;
  *width = w;
  *height = h;
  return 0;
}

int32_t read_bmp_pixels(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                        PitchFn pitch) {
  // Alpha comes back 0 through decode_image_bytes.
  return read_whole(path, kCodecBmp, pixels, width, height, alpha, pitch);
}

int32_t read_nvi_pixels(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                        PitchFn pitch) {
  return read_whole(path, kCodecNvi, pixels, width, height, alpha, pitch);
}

int32_t read_jpeg_pixels(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                         PitchFn pitch) {
  return read_whole(path, kCodecJpeg, pixels, width, height, alpha, pitch);
}

int32_t read_png_pixels(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                        PitchFn pitch) {
  ImageSource src(path);
  int32_t w = 0, h = 0, a = 0;
  uint8_t* px = nullptr;
  if (!src.ok() || images::decode_png(src, &px, &w, &h, &a, pitch) != 0) return -1;
  *pixels = px;
  *width = w;
  *height = h;
  *alpha = a;
  return 0;
}

int32_t read_gif_pixels(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                        PitchFn pitch) {
  // GIF pixels carry no alpha, so 0 is reported.
  ImageSource src(path);
  int32_t w = 0, h = 0;
  uint8_t* px = nullptr;
  if (!src.ok() || images::decode_gif(src, &px, &w, &h, pitch) != 0) return -1;
  *pixels = px;
  *width = w;
  *height = h;
  *alpha = 0;
  return 0;
}

}  // namespace kv::ui
