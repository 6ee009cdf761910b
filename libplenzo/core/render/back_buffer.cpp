// The back buffer: a device-independent bitmap (header, palette and rows in
// one allocation) with the canvas on it, presented to the window through
// the host.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "libplenzo/core/render/render.h"
#include "libplenzo/core/render/render_internal.h"
#include "libplenzo/host/host.h"
#include "raster/canvas.h"

namespace kv::ui {

namespace {

// The 40-byte DIB information header, copied to the start of the allocation; its fields sit in
// this order with no padding, which the static_assert checks.
struct DibHeader {
  uint32_t size;  // 40
  int32_t width;
  int32_t height;  // positive: the bottom row first
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression;
  uint32_t image_size;
  int32_t x_pixels_per_metre, y_pixels_per_metre;
  uint32_t colours_used, colours_important;
};
static_assert(sizeof(DibHeader) == 40);

using render::BackBufferRecord;

// The back buffer kept in the installed render part; null without a context or before
// create_back_buffer.
BackBufferRecord* installed_back() {
  RenderPart* part = render_part();
  return part ? part->back : nullptr;
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
int32_t round4(int64_t v) { return static_cast<int32_t>((v + 3) & ~int64_t{3}); }

// A record with no window of its own presents through the default host.
kv::host::Host* window_of(const BackBufferRecord* b) { return b->window ? b->window : kv::host::host(); }

}  // namespace

// Bytes per row for the given bit depth, padded to 4 bytes except where the size is always a
// multiple of 4; 24 bits at width 5 gives 15, rounded to 16. Unknown depths give 0.
int32_t dib_row_bytes(int32_t bits, int32_t width) {
  const int64_t w = width;
  switch (bits) {
    case 1:
      return static_cast<int32_t>(4 * ((w - 1) / 32) + 4);
    case 4:
      return static_cast<int32_t>((w / 2 + (w % 4 != 0 ? 1 : 0) + 3) & ~int64_t{3});
    case 8:
      return round4(w);
    case 16:
      return round4(2 * w);
    case 24:
      return round4(3 * w);
    case 32:
      return static_cast<int32_t>(4 * w);
    case 48:
      return round4(6 * w);
    case 64:
      return static_cast<int32_t>(8 * w);
    default:
      return 0;
  }
}

// Palette size is 2 to the bits for 1 to 8 bits, so 24 bits has no palette and the rows follow the
// header directly.
int32_t dib_palette_entries(int32_t bits) { return bits >= 1 && bits <= 8 ? 1 << bits : 0; }

void render::free_back_buffer(BackBufferRecord* b) {
  // The canvas goes before the allocation it draws into.
  raster::destroy_canvas(b->canvas);
  std::free(b->dib);
  delete b;
}

int32_t create_back_buffer(kv::host::Host* window) {
  // Any earlier buffer is dropped first, so a failure below leaves no back buffer at all.
  destroy_back_buffer();
  RenderPart* part = render_part();
  if (!part) return -1;  // no context to keep it in
  auto* b = new (std::nothrow) BackBufferRecord{};
  if (!b) return -1;
  b->window = window;
  // A client size of zero or less still makes a one-pixel buffer.
  b->width = kv::host::kClientWidth > 0 ? kv::host::kClientWidth : 1;
  b->height = kv::host::kClientHeight > 0 ? kv::host::kClientHeight : 1;
  constexpr int32_t kBits = 24;
  const int32_t stride = dib_row_bytes(kBits, b->width);
  const int32_t entries = dib_palette_entries(kBits);
  const size_t rows_at = sizeof(DibHeader) + 4 * size_t(entries);
  const size_t total = rows_at + size_t(stride) * size_t(b->height);
  b->dib = static_cast<uint8_t*>(std::malloc(total));
  if (!b->dib) {
    delete b;
    return -1;
  }
  // A positive height makes the rows bottom-up, matching pb.bottom_up; image_size is the rows'
  // bytes, stride times height.
  const DibHeader header{40, b->width, b->height, 1, kBits, 0, static_cast<uint32_t>(total - rows_at), 0, 0, 0, 0};
  std::memcpy(b->dib, &header, sizeof header);
  for (int32_t i = 0; i < entries; ++i) {  // a grey ramp
    const uint8_t v = static_cast<uint8_t>(i * 255 / (entries - 1));
    const uint8_t entry[4] = {v, v, v, 0};
    std::memcpy(b->dib + sizeof header + 4 * size_t(i), entry, 4);
  }
  b->bits = b->dib + rows_at;
  std::memset(b->bits, 0xFF, total - rows_at);  // white
  raster::PixelBuffer& pb = b->pb;
  pb.owner = b;
  pb.bottom_up = 1;
  pb.width = b->width;
  pb.height = b->height;
  pb.bits_per_pixel = kBits;
  pb.stride = stride;
  pb.pixels = b->bits;
  pb.format = raster::kFormat24;
  // The canvas may be null; the record is still installed, and back_buffer_canvas then returns
  // null, so the drawing functions that check it do nothing.
  b->canvas = raster::create_canvas(&pb);
  if (b->canvas) b->canvas->glyph_cache = render_glyphs(part);
  part->back = b;
  return 0;
}

void destroy_back_buffer() {
  RenderPart* part = render_part();
  if (!part || !part->back) return;
  render::free_back_buffer(part->back);
  part->back = nullptr;
}

void blit_back_buffer() {
  if (const BackBufferRecord* b = installed_back()) blit_back_buffer_rect(0, 0, b->width, b->height);
}

void blit_back_buffer_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
  const BackBufferRecord* back = installed_back();
  if (!back) return;
  kv::host::Host* window = window_of(back);
  if (!window) return;
  // The rectangle itself is clipped to the buffer, its far edges included.
  const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  // The sums are taken in 64 bits so x plus w cannot overflow; x = -5 and w = 10 on a 100-wide
  // buffer give columns 0 to 5.
  const int64_t x1 = std::min<int64_t>(int64_t{x} + w, back->width);
  const int64_t y1 = std::min<int64_t>(int64_t{y} + h, back->height);
  if (x1 <= x0 || y1 <= y0) return;
  kv::host::BackBuffer buffer;
  buffer.bits = back->bits;
  buffer.width = back->width;
  buffer.height = back->height;
  buffer.stride = back->pb.stride;
  // The host rectangle takes the corners, not a width and height.
  const kv::host::Rect area{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
  window->present(buffer, area);
}

raster::Canvas* back_buffer_canvas() {
  const BackBufferRecord* b = installed_back();
  return b ? b->canvas : nullptr;
}

const uint8_t* back_buffer_bits() {
  const BackBufferRecord* b = installed_back();
  return b ? b->bits : nullptr;
}

int32_t back_buffer_stride() {
  const BackBufferRecord* b = installed_back();
  return b ? b->pb.stride : 0;
}

}  // namespace kv::ui
