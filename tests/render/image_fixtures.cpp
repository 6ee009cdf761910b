/*
 * Test helpers for image decoding. Each Scratch owns a fresh directory that the writers fill, and
 * each reference reader decodes a file into a Picture of packed 32-bit pixels to compare against
 * the code under test. PNG, JPEG and GIF files are built through libpng, libjpeg and giflib from a
 * layout or a per-pixel callback, while BMP and nvi files are assembled byte by byte. References
 * come from libpng's simplified reader, from the external djpeg tool, or from compositing giflib's
 * frames up to the first shown one.
 */
#include "image_fixtures.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

// Handed to posix_spawnp so that djpeg runs with this process's environment.
extern char** environ;

namespace kv::ui::test {

namespace fs = std::filesystem;

Scratch::Scratch() {
  // The process id separates concurrent test processes and the counter separates Scratch objects
  // within one process, so no two share a directory.
  static int serial = 0;
  dir_ = ::testing::TempDir() + "render_images_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
  fs::create_directories(dir_);
}

Scratch::~Scratch() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::u16string Scratch::wide(const std::string& name) const {
  const std::string p = path(name);
  return std::u16string(p.begin(), p.end());  // the scratch paths are ASCII
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Picture picture_of(const uint8_t* pixels, int w, int h, int pitch) {
  Picture p;
  p.width = w;
  p.height = h;
  p.px.resize(size_t(w) * h);
  // Only w * 4 bytes of each source row are copied; pitch is the source's row stride and may be
  // larger than that.
  for (int y = 0; y < h; ++y) std::memcpy(&p.px[size_t(y) * w], pixels + size_t(y) * pitch, size_t(w) * 4);
  return p;
}

uint32_t premultiply(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // For a = 128 and c = 255: (65280 + 255) / 510 = 128. The result packs alpha over red, green and
  // blue as 0xAARRGGBB.
  auto m = [a](uint32_t c) { return (a * c * 2 + 255) / 510; };  // a * c / 255 rounded
  return a << 24 | m(r) << 16 | m(g) << 8 | m(b);
}

void write_png(const std::string& path, const PngLayout& layout) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by a longjmp back to this point; the failure is recorded and both
  // structures and the file are released.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng could not write " << path;
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return;
  }
  png_init_io(png, f);
  // Depth and colour type are written as given, so each row in layout.rows must already hold width
  // pixels in that format, and png_write_image reads height rows.
  png_set_IHDR(png, info, layout.width, layout.height, layout.depth, layout.colour_type,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty())
    png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  if (!layout.trns.empty()) png_set_tRNS(png, info, layout.trns.data(), static_cast<int>(layout.trns.size()), nullptr);
  // A non-negative trns_grey sets a single transparent grey key instead of per-entry palette
  // alpha.
  if (layout.trns_grey >= 0) {
    png_color_16 c{};
    c.gray = static_cast<png_uint_16>(layout.trns_grey);
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const Bytes& r : layout.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

Picture png_reference(const std::string& path, bool* has_alpha) {
  Picture p;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  // On failure an empty Picture is returned and has_alpha is left untouched.
  if (!png_image_begin_read_from_file(&img, path.c_str())) return p;
  *has_alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // The simplified reader converts any source format to 8-bit RGBA; PNG_IMAGE_SIZE is taken after
  // the format change, so the buffer is sized for RGBA.
  img.format = PNG_FORMAT_RGBA;
  Bytes rgba(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) return p;
  p.width = static_cast<int>(img.width);
  p.height = static_cast<int>(img.height);
  p.px.resize(size_t(p.width) * p.height);
  for (size_t i = 0; i < p.px.size(); ++i) {
    const uint8_t* c = &rgba[4 * i];
    // Sources with alpha come out premultiplied; opaque sources get alpha 0xFF with their colour
    // unchanged.
    p.px[i] = *has_alpha ? premultiply(c[0], c[1], c[2], c[3])
                         : 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
  }
  return p;
}

void write_jpeg(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& rgb, bool grey,
                bool progressive, int quality) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = w;
  c.image_height = h;
  // In grey mode only the low byte of the callback's 0xRRGGBB value is used, one byte per pixel in
  // the first w bytes of row.
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  Bytes row(size_t(w) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      const uint32_t v = rgb(x, y);
      if (grey) {
        row[x] = static_cast<uint8_t>(v);
      } else {
        row[3 * x] = static_cast<uint8_t>(v >> 16);
        row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(v);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

Picture djpeg_reference(const std::string& path, const std::string& scratch_ppm) {
  Picture p;
  std::vector<std::string> args = {"djpeg", "-outfile", scratch_ppm, path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // djpeg is looked up on PATH; a spawn failure, an abnormal end or a non-zero exit all yield an
  // empty Picture.
  if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv.data(), environ) != 0) return p;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return p;
  const Bytes ppm = read_file(scratch_ppm);
  // "P6" or "P5", width, height, maxval, one white-space byte, samples.
  std::string head(ppm.begin(), ppm.begin() + std::min<size_t>(ppm.size(), 64));
  std::istringstream in(head);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  // tellg stands just after maxval, and the one white-space byte after it is skipped, so at is the
  // first sample's offset: the header "P6\n4 2\n255\n" gives at = 11.
  const size_t at = static_cast<size_t>(in.tellg()) + 1;
  const int channels = magic == "P6" ? 3 : 1;
  // Only 8-bit binary PPM or PGM with every sample present is accepted.
  if ((magic != "P6" && magic != "P5") || maxval != 255 || ppm.size() < at + size_t(w) * h * channels) return p;
  p.width = w;
  p.height = h;
  p.px.resize(size_t(w) * h);
  for (size_t i = 0; i < p.px.size(); ++i) {
    const uint8_t* s = &ppm[at + i * channels];
    // Grey samples are copied into all three channels; the top byte stays 0, unlike
    // png_reference's opaque 0xFF.
    p.px[i] = channels == 3 ? uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2]
                            : uint32_t{s[0]} << 16 | uint32_t{s[0]} << 8 | s[0];
  }
  return p;
}

namespace {

ColorMapObject* colour_map(const std::vector<GifColorType>& colours) {
  if (colours.empty()) return nullptr;
  // giflib colour maps take a power-of-two size of at least 2, with black padding, so 3 colours
  // give 4 entries and 5 give 8.
  int n = 2;
  while (n < static_cast<int>(colours.size())) n *= 2;
  std::vector<GifColorType> padded = colours;
  padded.resize(size_t(n), GifColorType{0, 0, 0});
  return GifMakeMapObject(n, padded.data());
}

}  // namespace

void write_gif(const std::string& path, const GifLayout& layout) {
  int err = 0;
  GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
  ASSERT_NE(g, nullptr);
  EGifSetGifVersion(g, true);
  ColorMapObject* global = colour_map(layout.global);
  EXPECT_EQ(EGifPutScreenDesc(g, layout.width, layout.height, 8, 0, global), GIF_OK);
  if (layout.loop_extension) {
    EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
    // Netscape application extension: sub-block id 1, then a 16-bit loop count of 0, which asks
    // for endless looping.
    EGifPutExtensionBlock(g, 11, "NETSCAPE2.0");
    const unsigned char loop[3] = {1, 0, 0};
    EGifPutExtensionBlock(g, 3, loop);
    EGifPutExtensionTrailer(g);
  }
  for (const GifFrame& f : layout.frames) {
    if (f.control) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = f.disposal;
      gcb.DelayTime = f.delay;
      gcb.TransparentColor = f.transparent;
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    ColorMapObject* local = colour_map(f.local);
    EXPECT_EQ(EGifPutImageDesc(g, f.left, f.top, f.width, f.height, f.interlaced, local), GIF_OK);
    GifFreeMapObject(local);
    // giflib's writer drops its copy of a local table without freeing it.
    struct Release {
      GifFileType* g;
      ~Release() {
        GifFreeMapObject(g->Image.ColorMap);
        g->Image.ColorMap = nullptr;
      }
    } release{g};
    std::vector<int> order;
    if (f.interlaced) {
      // GIF interlacing sends rows in four passes: every 8th from 0, every 8th from 4, every 4th
      // from 2, every 2nd from 1. A 10-row frame goes 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(size_t(f.width));
    for (int y : order) {
      for (int x = 0; x < f.width; ++x) line[x] = static_cast<GifPixelType>(f.index(x, y));
      EXPECT_EQ(EGifPutLine(g, line.data(), f.width), GIF_OK);
    }
  }
  GifFreeMapObject(global);
  EGifCloseFile(g, &err);
}

bool gif_reference(const std::string& path, Picture* out) {
  int err = 0;
  GifFileType* g = DGifOpenFileName(path.c_str(), &err);
  if (!g) return false;
  if (DGifSlurp(g) != GIF_OK) {
    DGifCloseFile(g, &err);
    return false;
  }
  const int w = g->SWidth, h = g->SHeight;
  // kept is the canvas each frame starts from; working is that canvas with the current frame drawn
  // on it. Both start at all zero.
  std::vector<uint32_t> kept(size_t(w) * h, 0), working = kept;
  for (int i = 0; i < g->ImageCount; ++i) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(g, i, &gcb);
    const SavedImage& s = g->SavedImages[i];
    const GifImageDesc& d = s.ImageDesc;
    working = kept;
    // Only frames without a local colour table are painted, using the global one; pixels off the
    // screen, transparent, or past the table are skipped.
    if (!d.ColorMap && g->SColorMap) {
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
          const int cx = d.Left + x, cy = d.Top + y;
          const int idx = s.RasterBits[size_t(y) * d.Width + x];
          if (cx >= w || cy >= h || idx == gcb.TransparentColor || idx >= g->SColorMap->ColorCount) continue;
          const GifColorType c = g->SColorMap->Colors[idx];
          working[size_t(cy) * w + cx] = uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
        }
    }
    // Disposal 2 or 3 leaves kept as it was, so the next frame starts without this one; any other
    // mode keeps the frame's pixels.
    if (gcb.DisposalMode != 2 && gcb.DisposalMode != 3) kept = working;
    // The first frame with a delay is the one shown, and its drawing is the result whatever its
    // disposal. With no delays anywhere, the last frame's drawing is the result.
    if (gcb.DelayTime > 0) break;
  }
  out->width = w;
  out->height = h;
  out->px = working;
  DGifCloseFile(g, &err);
  return true;
}

namespace {
void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

Bytes make_bmp(const BmpLayout& s) {
  const int h = s.height < 0 ? -s.height : s.height;
  // Rows are padded to 4 bytes: 24-bit width 5 needs 15 bytes and is stored as 16. Any other depth
  // takes one bit per pixel, so width 33 needs 5 bytes and is stored as 8.
  const size_t row = s.bits == 24 ? (size_t(s.width) * 3 + 3) & ~size_t{3} : ((size_t(s.width) + 7) / 8 + 3) & ~size_t{3};
  const size_t palette_at = 14 + s.info_size;
  const size_t offset = palette_at + 4 * s.palette.size() + s.gap;
  Bytes f(offset + row * h, 0);
  f[0] = 'B';
  f[1] = 'M';
  put32(f, 2, static_cast<uint32_t>(f.size()));
  put32(f, 10, static_cast<uint32_t>(offset));
  put32(f, 14, s.info_size);
  put32(f, 18, static_cast<uint32_t>(s.width));
  // A negative height is stored as its two's complement and marks rows as top-down.
  put32(f, 22, static_cast<uint32_t>(s.height));
  put16(f, 26, 1);
  put16(f, 28, static_cast<uint32_t>(s.bits));
  put32(f, 30, s.compression);
  put32(f, 46, s.colours_used);
  for (size_t i = 0; i < s.palette.size(); ++i) {
    const uint32_t c = s.palette[i];
    // Palette entries are 0xRRGGBB values stored as blue, green, red, then a zero fourth byte.
    f[palette_at + 4 * i] = static_cast<uint8_t>(c);
    f[palette_at + 4 * i + 1] = static_cast<uint8_t>(c >> 8);
    f[palette_at + 4 * i + 2] = static_cast<uint8_t>(c >> 16);
  }
  for (int y = 0; y < h; ++y) {
    // Positive heights store the bottom row first, so picture row 0 goes to the last row in the
    // file.
    uint8_t* r = f.data() + offset + row * size_t(s.height < 0 ? y : h - 1 - y);
    for (int x = 0; x < s.width; ++x) {
      const uint32_t v = s.pixel(x, y);
      if (s.bits == 24) {
        r[3 * x] = static_cast<uint8_t>(v);
        r[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        r[3 * x + 2] = static_cast<uint8_t>(v >> 16);
      } else if (v & 1) {
        // One-bit pixels take the value's lowest bit, packed with the most significant bit first.
        r[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
  }
  return f;
}

Bytes make_nvi(int w, int h, const std::function<bool(int, int)>& ink) {
  // Seven header bytes hold w / 8 at offset 3 and h / 8 at offset 5. Then come the columns one
  // after another, each h / 8 bytes, with the top pixel in bit 0x80; a 16 x 8 image is 23 bytes,
  // with column x at byte 7 + x.
  Bytes f(7 + size_t(w) * h / 8, 0);
  f[3] = static_cast<uint8_t>(w / 8);
  f[5] = static_cast<uint8_t>(h / 8);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      if (ink(x, y)) f[7 + size_t(x) * (h / 8) + y / 8] |= static_cast<uint8_t>(0x80 >> (y & 7));
  return f;
}

}  // namespace kv::ui::test
