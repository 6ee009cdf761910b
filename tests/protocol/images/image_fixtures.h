// Fixture pictures for the image conversion tests: BMP files written byte by
// byte, JPEG files made with libjpeg's compressor, and a scratch folder.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image_convert.h"

namespace kv::test::image {

// The field order matches the byte order of a BMP pixel, and the defaulted == lets tests compare
// colours directly.
struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};

using Bytes = std::vector<uint8_t>;
using PixelFn = std::function<Bgr(int x, int y)>;          // y counts from the top
using IndexFn = std::function<uint8_t(int x, int y)>;

// Writes little-endian, as BMP headers are: 0x1234 stores 0x34 and then 0x12.
inline void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// This reads back what put32 wrote, lowest byte first.
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// f must already have its final size, since the file-size field is taken from f.size(). Header
// fields left unwritten stay zero, including compression.
inline void bmp_headers(Bytes& f, uint32_t offset, int32_t w, int32_t stored_h, uint16_t bits,
                        uint32_t pixel_bytes) {
  f[0] = 'B';
  f[1] = 'M';
  put32(f, 2, static_cast<uint32_t>(f.size()));
  put32(f, 10, offset);
  put32(f, 14, 40);
  put32(f, 18, static_cast<uint32_t>(w));
  // A negative stored height marks a top-down file. The cast keeps its two's-complement bits, so
  // -10 is stored as 0xFFFFFFF6.
  put32(f, 22, static_cast<uint32_t>(stored_h));
  put16(f, 26, 1);
  put16(f, 28, bits);
  put32(f, 34, pixel_bytes);
}

// A 24-bit BMP, bottom-up unless top_down.
inline Bytes make_bmp24(int w, int h, const PixelFn& px, bool top_down = false) {
  // Rows are padded to a multiple of 4 bytes: width 10 gives 30 bytes per row, rounded to 32.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  Bytes f(54 + static_cast<size_t>(stride) * h, 0);
  bmp_headers(f, 54, w, top_down ? -h : h, 24, stride * h);
  for (int y = 0; y < h; ++y) {
    // A bottom-up file stores the top row last: with h = 20, y = 0 goes to file row 19.
    const int file_row = top_down ? y : h - 1 - y;
    uint8_t* row = f.data() + 54 + static_cast<size_t>(stride) * file_row;
    for (int x = 0; x < w; ++x) {
      const Bgr c = px(x, y);
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  return f;
}

// An 8-bit BMP with `entries` palette entries (256 gives pixel offset 1078).
inline Bytes make_bmp8(int w, int h, const IndexFn& idx, bool top_down = false,
                       int entries = 256) {
  const uint32_t stride = (static_cast<uint32_t>(w) + 3) & ~3u;
  // Each palette entry takes 4 bytes after the 54-byte header: 256 entries put the pixels at 54 +
  // 1024 = 1078.
  const uint32_t offset = 54 + 4 * static_cast<uint32_t>(entries);
  Bytes f(offset + static_cast<size_t>(stride) * h, 0);
  bmp_headers(f, offset, w, top_down ? -h : h, 8, stride * h);
  put32(f, 46, static_cast<uint32_t>(entries));
  // Entries are stored blue, green, red, and the fourth byte of each entry stays zero.
  for (int i = 0; i < entries; ++i) {  // a recognisable palette: entry i = (i, 255 - i, i / 2)
    f[54 + 4 * i] = static_cast<uint8_t>(i);
    f[54 + 4 * i + 1] = static_cast<uint8_t>(255 - i);
    f[54 + 4 * i + 2] = static_cast<uint8_t>(i / 2);
  }
  for (int y = 0; y < h; ++y) {
    const int file_row = top_down ? y : h - 1 - y;
    for (int x = 0; x < w; ++x) f[offset + static_cast<size_t>(stride) * file_row + x] = idx(x, y);
  }
  return f;
}

// A baseline JPEG made by libjpeg: 3 components (YCbCr) or 1 (grayscale).
inline Bytes make_jpeg(int w, int h, const PixelFn& px, bool grayscale = false, int quality = 90,
                       bool progressive = false) {
  // libjpeg compresses into a memory block it allocates and grows. The result is copied into out
  // before that block is freed.
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  // A grayscale file takes only the green channel of each pixel.
  c.input_components = grayscale ? 1 : 3;
  c.in_color_space = grayscale ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  // The row is sized for three samples even in grayscale, which uses only the first w.
  std::vector<JSAMPLE> row(static_cast<size_t>(w) * 3);
  // Scanlines are fed one at a time until libjpeg has taken every row.
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      const Bgr p = px(x, y);
      if (grayscale) {
        row[x] = p.g;
      } else {
        row[3 * x] = p.r;
        row[3 * x + 1] = p.g;
        row[3 * x + 2] = p.b;
      }
    }
    JSAMPROW r[1] = {row.data()};
    jpeg_write_scanlines(&c, r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// A scratch folder removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvimage.XXXXXX").string();
    // mkdtemp fills in the X characters in place; if it fails, path_ stays empty.
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    // Passing the error_code keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // This overwrites any file of that name and returns its full path.
  std::string write(const std::string& name, const Bytes& bytes) const {
    const std::string p = file(name);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::string path_;
};

inline Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file yields an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The terminal image buffer of a connection, and a conversion into it.
struct Converted {
  int rc = -1;
  // The buffer always holds 0x10000 bytes, even when a smaller capacity is passed to the
  // converter. Bytes beyond what it wrote keep the fill value.
  Bytes buffer;  // the whole 0x10000-byte output buffer
  uint32_t length = 0;
  const uint8_t* bmp() const { return buffer.data(); }
  const uint8_t* palette() const { return buffer.data() + 54; }
  int32_t width() const { return static_cast<int32_t>(get32(buffer.data() + 18)); }
  int32_t stored_height() const { return static_cast<int32_t>(get32(buffer.data() + 22)); }
  uint32_t offset() const { return get32(buffer.data() + 10); }
  // This reads buffer row y directly, so y counts from the top only when the output is stored
  // top-down. Rows are 8-bit and padded to 4 bytes.
  uint8_t index(int x, int y) const {
    const uint32_t stride = (static_cast<uint32_t>(width()) + 3) & ~3u;
    return buffer[offset() + static_cast<size_t>(stride) * y + x];
  }
  Bgr colour(int x, int y) const {
    // Looks up the palette entry of the pixel's index and returns it as a colour.
    const uint8_t* e = palette() + 4 * index(x, y);
    return {e[0], e[1], e[2]};
  }
};

inline Converted convert(const std::string& path, int kind, int w, int h,
                         uint32_t capacity = 0x10000, uint8_t fill = 0xAB) {
  Converted c;
  c.buffer.assign(0x10000, fill);
  kv::proto::BmpBuffer out;
  out.data = c.buffer.data();
  out.size = capacity;
  out.width = w;
  out.height = h;
  c.rc = kv::proto::LoadSTermImage(path.c_str(), kind, out);
  c.length = out.length;
  return c;
}

// Runs `djpeg -dct fast` on a file; the PNM body (after the header) and its
// size. nullopt when djpeg is not installed.
struct Pnm {
  int width = 0, height = 0, channels = 0;
  Bytes pixels;
};
inline std::optional<Pnm> djpeg_fast(const std::string& jpeg, const std::string& out) {
  // The shell check returns nullopt before running anything when djpeg is absent.
  if (std::system("command -v djpeg >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string cmd = "djpeg -dct fast -pnm -outfile '" + out + "' '" + jpeg + "'";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  std::FILE* f = std::fopen(out.c_str(), "rb");
  if (!f) return std::nullopt;
  Pnm p;
  char magic[3] = {};
  int maxval = 0;
  // Reads the magic number, width, height and maximum sample value of the PNM header.
  if (std::fscanf(f, "%2s %d %d %d", magic, &p.width, &p.height, &maxval) != 4) {
    std::fclose(f);
    return std::nullopt;
  }
  // The maximum value is followed by exactly one white-space byte, which must be skipped before
  // the binary samples.
  std::fgetc(f);  // the single white-space byte before the samples
  // P5 is the one-channel grey format; anything else is read as three-channel colour.
  p.channels = std::strcmp(magic, "P5") == 0 ? 1 : 3;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height * p.channels);
  const size_t got = std::fread(p.pixels.data(), 1, p.pixels.size(), f);
  std::fclose(f);
  // A short read returns nullopt rather than a partly filled picture.
  if (got != p.pixels.size()) return std::nullopt;
  return p;
}

}  // namespace kv::test::image
