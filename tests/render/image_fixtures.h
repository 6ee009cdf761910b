// Image files for the reader tests, written with libpng, libjpeg and giflib
// (BMP and NVI byte by byte), and independent decodes to compare with:
// png_image, djpeg, and DGifSlurp composed here.
#pragma once
#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::ui::test {

using Bytes = std::vector<uint8_t>;

// A folder of its own under the test temporary folder, removed afterwards.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::u16string wide(const std::string& name) const;

 private:
  std::string dir_;
};

void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);

// 0xAARRGGBB pixels, rows top-down.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[size_t(y) * width + x]; }
};

// The readers' pixels as a Picture (rows of `pitch` bytes).
Picture picture_of(const uint8_t* pixels, int w, int h, int pitch);

// a * c / 255 rounded, as PNG colours are premultiplied.
uint32_t premultiply(uint32_t r, uint32_t g, uint32_t b, uint32_t a);

// PNG: rows as libpng takes them for the colour type and depth.
struct PngLayout {
  int width = 0, height = 0;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  Bytes trns;                    // palette alpha entries
  int trns_grey = -1;            // grey value made transparent
  std::vector<Bytes> rows;
};
void write_png(const std::string& path, const PngLayout& layout);
// png_image's RGBA decode, premultiplied where the image has alpha; the flag
// tells whether it has.
Picture png_reference(const std::string& path, bool* has_alpha);

// JPEG of RGB (or grey) pixels.
void write_jpeg(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& rgb, bool grey,
                bool progressive, int quality = 85);
// djpeg's decode (0x00RRGGBB); empty when djpeg cannot run.
Picture djpeg_reference(const std::string& path, const std::string& scratch_ppm);

// GIF frames: indexes into the frame's table (or the global one).
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<GifColorType> local;  // a local colour table when not empty
  bool control = false;             // a graphics control extension before the image
  int disposal = 0, delay = 0, transparent = -1;
  std::function<int(int, int)> index;
};
struct GifLayout {
  int width = 0, height = 0;
  std::vector<GifColorType> global;  // none when empty
  bool loop_extension = false;
  std::vector<GifFrame> frames;
};
void write_gif(const std::string& path, const GifLayout& layout);
// DGifSlurp's images composed by the rules the reader follows (0x00RRGGBB);
// false when giflib cannot read the file.
bool gif_reference(const std::string& path, Picture* out);

// A BMP of 24 or 1 bits: `gap` bytes between the palette (or the header)
// and the pixels, `info_size` for the info header, negative height for rows
// top-down.
struct BmpLayout {
  int width = 0, height = 0;  // height < 0: top-down
  int bits = 24;
  uint32_t compression = 0;
  uint32_t info_size = 40;
  uint32_t gap = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB, 1-bit files
  uint32_t colours_used = 0;
  std::function<uint32_t(int, int)> pixel;  // 24 bits: 0x00RRGGBB; 1 bit: the index
};
Bytes make_bmp(const BmpLayout& layout);

// An NVI of w x h (multiples of 8) with ink where `ink` says.
Bytes make_nvi(int w, int h, const std::function<bool(int, int)>& ink);

}  // namespace kv::ui::test
