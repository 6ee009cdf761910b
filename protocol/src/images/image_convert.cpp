// From an image file on the host to the 8-bit palette BMP of a terminal
// message: read, check, rescale, reduce to 256 colours, dither.
#include "image_convert.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "connection.h"  // trace()
#include "platform/named_file.h"

namespace kv::proto {
namespace {

// Reads the whole file. 0, 11 when it cannot be opened or read, 12 when it
// is too large to be described by 32-bit sizes (refused unread when it is so
// already; the loop catches a file that grows meanwhile).
int read_file(const char* path, std::vector<uint8_t>& bytes) {
  errno = 0;
  std::FILE* f = path ? kv::named_file::fopen_read(path, UINT32_MAX) : nullptr;
  if (!f) return errno == EFBIG ? kImageBadFile : kImageCannotOpen;
  int rc = kImageOk;
  uint8_t block[65536];
  for (;;) {
    const size_t got = std::fread(block, 1, sizeof block, f);
    if (bytes.size() + got > UINT32_MAX) {
      rc = kImageBadFile;
      break;
    }
    bytes.insert(bytes.end(), block, block + got);
    if (got < sizeof block) {
      if (std::ferror(f)) rc = kImageCannotOpen;
      break;
    }
  }
  std::fclose(f);
  return rc;
}

bool rescale_allowed(int32_t src_w, int32_t src_h, const BmpBuffer& out) {
  return src_w <= kMaxSourceSide && src_h <= kMaxSourceSide && out.width >= 1 &&
         out.width <= kMaxZoomWidth && out.height >= 1 && out.height <= kMaxZoomHeight;
}

// Palette and dithered rows of a top-down 24-bit picture into `out`.
int quantise(BmpBuffer& picture, BmpBuffer& out) {
  if (out.size < kBmp8HeaderSize) return kImageTooLarge;
  uint8_t* palette = out.data + kBmpPaletteOffset;
  const int colours = init_mid_cut(picture, palette);
  trace("init_mid_cut\n");
  BmpBuffer rows;
  rows.data = out.data + kBmp8HeaderSize;
  rows.size = out.size - kBmp8HeaderSize;
  const int rc = dither(picture, rows, palette, colours, kDitherDiffuse);
  if (rc != kImageOk) return rc;
  trace("dither\n");
  BuildBmp8Header(out.data, nullptr, rows.length, picture.width, -picture.height);
  out.length = rows.length + kBmp8HeaderSize;
  return kImageOk;
}

// Rescales `picture` to out's size when it differs; `owner` keeps a new picture.
int rescale24(BmpBuffer& picture, const BmpBuffer& out, std::unique_ptr<uint8_t[]>& owner) {
  if (picture.width == out.width && picture.height == out.height) return kImageOk;
  BmpBuffer target;
  target.width = out.width;
  target.height = out.height;
  trace("befor zoom_bmp24\n");
  const int rc = zoom_bmp24(picture, target, kZoomResample);
  owner.reset(target.data);
  if (rc != kImageOk) return rc;
  trace("zoom_bmp24\n");
  picture = target;
  return kImageOk;
}

int load_bitmap(std::vector<uint8_t>& file, BmpBuffer& out) {
  BmpFileInfo info;
  int rc = ParseBmpFile(file.data(), static_cast<uint32_t>(file.size()), info);
  if (rc != kImageOk) return rc;
  const bool same_size = info.width == out.width && info.height == out.height;

  if (info.bits == 8) {
    if (same_size) {
      rc = CopyBmp8(file.data(), info, out.data, out.size);
      if (rc == kImageOk) out.length = info.file_size;
      return rc;
    }
    if (!rescale_allowed(info.width, info.height, out)) return kImageUnsupported;
    // The resized file is rebuilt with a 256-entry palette right after a 40-byte info header.
    if (info.pixel_offset != kBmp8HeaderSize || info.info_size != 40) return kImageBadFile;
    const uint64_t rows = uint64_t{stride8(out.width)} * static_cast<uint64_t>(out.height);
    if (out.size < kBmp8HeaderSize || rows > out.size - kBmp8HeaderSize) return kImageTooLarge;
    BmpBuffer src;
    src.data = file.data() + info.pixel_offset;
    src.width = info.width;
    src.height = info.height;
    BmpBuffer dst;
    dst.data = out.data + kBmp8HeaderSize;
    dst.width = out.width;
    dst.height = out.height;
    rc = ZoomBmp8(src, dst);
    if (rc != kImageOk) return rc;
    if (info.stored_height > 0) FlipBmpRows(dst.data, 8, dst.width, dst.height);
    BuildBmp8Header(out.data, file.data() + kBmpPaletteOffset, dst.length, dst.width, -dst.height);
    out.length = dst.length + kBmp8HeaderSize;
    return kImageOk;
  }

  BmpBuffer picture;
  picture.data = file.data() + info.pixel_offset;
  picture.width = info.width;
  picture.height = info.height;
  picture.stride = info.stride;
  picture.length = picture.size = info.stride * static_cast<uint32_t>(info.height);
  std::unique_ptr<uint8_t[]> zoomed;
  rc = rescale24(picture, out, zoomed);
  if (rc != kImageOk) return rc;
  if (info.stored_height > 0) FlipBmpRows(picture.data, 24, picture.width, picture.height);
  return quantise(picture, out);
}

int load_jpeg(std::vector<uint8_t>& file, BmpBuffer& out) {
  BmpBuffer in;
  in.data = file.data();
  in.length = in.size = static_cast<uint32_t>(file.size());
  BmpBuffer picture;
  const int rc = JpgDecode(in, picture, 0);
  std::unique_ptr<uint8_t[]> decoded(picture.data);
  if (rc != kImageOk) return rc;
  trace("JpgDecode\n");
  std::unique_ptr<uint8_t[]> zoomed;
  if (const int z = rescale24(picture, out, zoomed); z != kImageOk) return z;
  if (zoomed) decoded.reset();  // the rescaled copy is all that is needed now
  return quantise(picture, out);
}

}  // namespace

int LoadSTermImage(const char* path, int kind, BmpBuffer& out) {
  if (!out.data) out.size = 0;  // nothing fits
  std::vector<uint8_t> file;
  int rc = read_file(path, file);
  if (rc == kImageCannotOpen) trace("Open image file failed.\n");
  if (rc != kImageOk) return rc;
  if (kind == kImageKindBitmap) {
    rc = load_bitmap(file, out);
  } else if (kind == kImageKindJpeg) {
    rc = load_jpeg(file, out);
  } else {
    return kImageUnsupported;
  }
  if (rc != kImageOk) return rc;

  const std::string dir = DebugBitmapDir();
  if (!dir.empty()) WriteFileBytes((dir + "/small_8.bmp").c_str(), out.data, out.length);
  return kImageOk;
}

}  // namespace kv::proto
