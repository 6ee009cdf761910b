// Drives a canvas on a small 24-bit buffer with commands read from the
// input: moves, lines, curves and flattened curves with any 32-bit
// coordinates, style selections (solid, translucent, gradients, bitmaps,
// thin and wide lines), matrices, clips, glyph mode and the anti-aliasing
// switch, painting now and then. Nothing may crash, hang or leave the
// buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pixel_buffer24.h"
#include "raster/canvas.h"

using namespace kv::raster;

namespace {

// Hands out the input one byte at a time and returns 0 once it is used up, so a command cut short
// still gets its arguments and the main loop stops when n reaches 0.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // Four bytes, lowest first: bytes 01 00 00 80 give 0x80000001, a negative int32_t.
  int32_t word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{byte()} << (8 * i);
    return static_cast<int32_t>(v);
  }
  // Mostly small coordinates, sometimes any 32-bit value.
  int32_t coord() {
    // A first byte below 200 (200 of its 256 values) gives a 16-bit value divided by 4, which lies
    // in -8192..8191; any other first byte gives a full 32-bit word.
    const uint8_t k = byte();
    if (k < 200) return static_cast<int16_t>(byte() | byte() << 8) / 4;
    return word();
  }
};

constexpr int kW = 37, kH = 23;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  // Each row is rounded up to a multiple of 4 bytes: 37 * 3 = 111 becomes 112, so the buffer is
  // 112 * 23 = 2576 bytes.
  const int stride = (kW * 3 + 3) & ~3;
  std::vector<uint8_t> pixels(static_cast<size_t>(stride) * kH, 0x55);
  int owner = 0;
  PixelBuffer pb = kv::raster::test::pixel_buffer24(&owner, kW, kH, stride, true, pixels.data());
  Canvas* c = create_canvas(&pb);
  if (!c) return 0;

  uint32_t texels[5 * 3];
  // A 5 by 3 bitmap with 4 bytes per texel, which is why its stride is 20; the top bit is set in
  // every texel.
  for (int i = 0; i < 15; ++i) texels[i] = 0x80000000u | static_cast<uint32_t>(i * 0x111111);
  Bitmap bm;
  bm.pixels = reinterpret_cast<uint8_t*>(texels);
  bm.width = 5;
  bm.height = 3;
  bm.stride = 20;
  bm.has_alpha = 1;
  // Index 0 is solid, 1 translucent, 2 and 3 gradients with 3 and 4 stops, and 4 to 6 bitmaps with
  // types 2, 3 and 4.
  FillStyleDef fills[7];
  fills[0].solid = {200, 10, 10, 255};
  fills[1].solid = {10, 200, 10, 100};
  for (int g = 2; g <= 3; ++g) {
    fills[g].type = g == 2 ? kFillLinearGradient : kFillRadialGradient;
    fills[g].gradient.stop_count = static_cast<uint8_t>(1 + g);
    for (int k = 0; k < 4; ++k) {
      fills[g].gradient.ratios[k] = static_cast<uint8_t>(k * 80);
      fills[g].gradient.colours[k][k % 3] = 255;
      fills[g].gradient.colours[k][3] = static_cast<uint8_t>(255 - k * 40);
    }
    fills[g].gradient.matrix = {0x100, 0x20, -0x20, 0x100, 40, 30};
  }
  for (int b = 4; b <= 6; ++b) {
    fills[b].type = b - 2;  // repeating, clipped, unsmoothed
    fills[b].bitmap.bitmap = &bm;
    fills[b].bitmap.matrix = {0x30000 + b * 0x8000, 0x4000, -0x2000, 0x28000, 7, -5};
  }
  LineStyleDef lines[3] = {{1, 0, 0, 0, 255}, {3, 9, 9, 9, 120}, {41, 0, 0, 200, 255}};
  // Painting ends the frame, so after each paint the canvas is begun again and the styles are set
  // again.
  auto begin = [&] {
    canvas_begin(c);
    canvas_set_styles(c, fills, 7, lines, 3);
  };
  begin();
  for (int steps = 0; in.n > 0 && steps < 400; ++steps) {
    switch (in.byte() % 12) {
      case 0: canvas_move_to(c, in.coord(), in.coord()); break;
      case 1: canvas_line_to(c, in.coord(), in.coord()); break;
      case 2: canvas_curve_to(c, in.coord(), in.coord(), in.coord(), in.coord()); break;
      // The remainder keeps the sign, so each value lies in -4095..4095.
      case 3: canvas_flat_curve_to(c, in.coord() % 4096, in.coord() % 4096, in.coord() % 4096, in.coord() % 4096); break;
      case 4: {
        // The fill indexes fall in -1..8 against 7 fills and the line index in -1..4 against 3
        // lines, so -1 and indexes past the tables both reach the selection.
        const int f0 = in.byte() % 10 - 1, f1 = in.byte() % 10 - 1, l = in.byte() % 6 - 1;
        canvas_select_styles(c, f0, f1, l);
        break;
      }
      case 5: canvas_end_path(c); break;
      case 6:
        canvas_end_path(c);
        canvas_paint(c);
        begin();
        break;
      case 7:
        if (in.byte() & 1) {
          canvas_antialias_off(c);
        } else {
          canvas_antialias_on(c);
        }
        break;
      case 8:
        if (in.byte() & 1) {
          canvas_reset_clip(c);
        } else {
          canvas_set_clip(c, in.coord(), in.coord(), in.coord(), in.coord());
        }
        break;
      case 9: {
        RMatrix m{in.word(), in.word(), in.word(), in.word(), in.coord(), in.coord()};
        // On an odd byte the matrix becomes a pure scale, with a and d masked to 0..0x3FFFF and no
        // shear.
        if (in.byte() & 1) m = {m.a & 0x3FFFF, 0, 0, m.d & 0x3FFFF, m.tx, m.ty};
        canvas_set_matrix(c, m);
        break;
      }
      case 10: c->glyph_mode = in.byte() & 1; break;
      case 11: canvas_begin_text(c); break;
    }
  }
  // Whatever path is still open is ended and painted before the canvas is destroyed.
  canvas_end_path(c);
  canvas_paint(c);
  destroy_canvas(c);
  return 0;
}
