// GIF files through giflib, read through the byte source. The images are
// composed on a canvas of the logical screen, initially black: each image
// starts from the kept canvas, is drawn clipped to the screen with its
// transparent index left alone, and becomes the kept canvas unless its
// disposal is 2 or 3. The result is the canvas after the first image with
// a delay, else after the last image, as 0x00RRGGBB pixels. Images with a
// local colour table are not drawn, nor images when the file has no global
// table; indexes past the table count as transparent.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <gif_lib.h>

#include "libplenzo/core/images/image_internal.h"

namespace kv::ui::images {

namespace {

int read_gif_bytes(GifFileType* gif, GifByteType* out, int n) {
  if (n <= 0) return 0;
  return static_cast<int>(static_cast<ImageSource*>(gif->UserData)->read(out, static_cast<size_t>(n)));
}

class Gif {
 public:
  explicit Gif(ImageSource& src) {
    int err = 0;
    gif_ = DGifOpen(&src, read_gif_bytes, &err);
  }
  ~Gif() {
    if (gif_) {
      int err = 0;
      DGifCloseFile(gif_, &err);
    }
  }
  GifFileType* get() const { return gif_; }

 private:
  GifFileType* gif_ = nullptr;
};

// Skips the rest of an extension's sub-blocks.
bool skip_sub_blocks(GifFileType* gif, GifByteType* ext) {
  while (ext)
    if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
  return true;
}

}  // namespace

int32_t decode_gif(ImageSource& src, uint8_t** pixels, int32_t* width, int32_t* height, PitchFn pitch) {
  Gif file(src);
  GifFileType* gif = file.get();
  if (!gif || !side_ok(gif->SWidth) || !side_ok(gif->SHeight)) return -1;
  const int32_t w = gif->SWidth, h = gif->SHeight;
  if (!pixels) {
    *width = w;
    *height = h;
    return 0;
  }
  const size_t area = size_t(w) * size_t(h);
  std::vector<uint32_t> kept, working;
  std::vector<GifPixelType> line;
  try {
    kept.assign(area, 0);
    working.assign(area, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  int transparent = -1, delay = 0, disposal = 0;
  bool any_image = false, done = false;
  while (!done) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return -1;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif) != GIF_OK) return -1;
        any_image = true;
        working = kept;
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap ? nullptr : gif->SColorMap;
        if (d.Width <= 0 || d.Height <= 0) return -1;
        line.resize(size_t(d.Width));
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
          const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
          for (int r = start; r < d.Height; r += step) {
            if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) return -1;
            const int64_t y = int64_t{d.Top} + r;
            if (!map || y < 0 || y >= h) continue;
            const GifPixelType* idx = line.data();
            uint32_t* row = working.data() + size_t(y) * size_t(w);
            for (int x = 0; x < d.Width; ++x) {
              const int64_t cx = int64_t{d.Left} + x;
              const int i = idx[x];
              if (cx < 0 || cx >= w || i == transparent || i >= map->ColorCount) continue;
              const GifColorType& c = map->Colors[i];
              row[cx] = uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
            }
          }
        }
        if (disposal != 2 && disposal != 3) kept = working;
        if (delay > 0) done = true;
        transparent = -1;  // a control extension speaks for the next image only
        delay = disposal = 0;
        break;
      }
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return -1;
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
          transparent = ext[1] & 1 ? ext[4] : -1;
          delay = ext[2] | ext[3] << 8;
          disposal = (ext[1] >> 2) & 7;
        }
        // An application extension "NETSCAPE2.0" carries a loop count, which
        // a still picture does not use.
        if (!skip_sub_blocks(gif, ext)) return -1;
        break;
      }
      case TERMINATE_RECORD_TYPE:
        done = true;
        break;
      default:
        return -1;
    }
  }
  if (!any_image) return -1;
  size_t pitch_bytes = 0;
  uint8_t* out = alloc_pixels(w, h, pitch, &pitch_bytes);
  if (!out) return -1;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(out + pitch_bytes * size_t(y), working.data() + size_t(y) * size_t(w), size_t(w) * 4);
  *pixels = out;
  *width = w;
  *height = h;
  return 0;
}

}  // namespace kv::ui::images
