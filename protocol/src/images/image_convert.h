// Image conversion for terminal messages: a BMP (8 or 24 bits per pixel) or
// JPEG file on the host becomes a complete 8-bit palette BMP file image of the
// size the terminal markup asks for.
//
//   BmpBuffer out{};
//   out.data = slot_terminal_image_buffer;   // 0x10000 bytes
//   out.size = 0x10000;
//   out.width = wanted_width;  out.height = wanted_height;
//   int rc = LoadSTermImage(path_utf8, kImageKindBitmap, out);
//   if (rc == 0) { /* out.data[0 .. out.length) is the BMP file to embed */ }
//
// Output form (length 1078 + stride * height): "BM", file size, offset 1078,
// a 40-byte info header with the height negated (rows top-down), 8 bits per
// pixel, a 256-entry B,G,R,0 palette, then one palette index per pixel, rows
// padded to a multiple of 4. An 8-bit file already of the wanted size is
// passed on as it is (its own header and palette), only made top-down.
//
// Results (kImage* below): 0 done; 3 the result does not fit out.size;
// 9 unsupported kind, or a size outside the limits; 11 the file cannot be
// opened or read; 12 the file is not a usable BMP or JPEG. On failure the
// output buffer may hold partial bytes; the caller must not send them.
//
// Everything runs on the caller's thread; no state outlives one call. In the
// tool build, setting KESTRAVON_DEBUG_DIR to a folder makes every conversion
// also write "small_24.bmp" (each rescaled 24-bit picture) and "small_8.bmp"
// (each finished result) into that folder.
#pragma once
#include <cstdint>
#include <string>

#include "protocol/result_codes.h"

namespace kv::proto {

// One picture in memory.
struct BmpBuffer {
  uint8_t* data = nullptr;  // pixel rows (output: start of the output buffer)
  uint32_t size = 0;        // capacity of the memory at data, in bytes
  uint32_t length = 0;      // bytes of pixel data (output: bytes of the BMP file)
  uint32_t stride = 0;      // bytes per row
  int32_t width = 0;        // pixels per row
  int32_t height = 0;       // rows
};

// A read cursor over bytes in memory.
struct MemStream {
  const uint8_t* base = nullptr;
  uint32_t position = 0;
  uint32_t size = 0;
};

enum : int {
  kImageKindBitmap = 1,
  kImageKindJpeg = 2,
};

enum : int {
  kImageOk = KV_OK,
  kImageTooLarge = KV_ERR_TOO_LONG,          // 3: does not fit the output buffer
  kImageUnsupported = KV_ERR_NOT_AVAILABLE,  // 9: kind, or a size outside the limits
  kImageCannotOpen = KV_ERR_NO_FILE,         // 11
  kImageBadFile = KV_ERR_CONVERT,            // 12: not a usable BMP / JPEG
};

constexpr uint32_t kBmp8HeaderSize = 1078;        // 14 + 40 + 256 * 4
constexpr uint32_t kBmpInfoOffset = 14;
constexpr uint32_t kBmpPaletteOffset = 54;
constexpr uint32_t kBmpPaletteSize = 1024;
constexpr int32_t kMaxZoomWidth = 240;            // rescaling limits
constexpr int32_t kMaxZoomHeight = 320;
constexpr int32_t kMaxSourceSide = 65535;         // rescaling refuses larger sources
constexpr int32_t kMaxWidth24 = 21844;            // 24-bit stride must fit 16 bits
// A JPEG of a few hundred bytes can announce 21844 x 65535 pixels; its
// decoded rows may take at most this much (a 9362 x 9362 picture, say).
constexpr uint64_t kMaxDecodedJpegBytes = 256ull << 20;
constexpr int kZoomResample = 131;                // zoom_bmp24 mode
constexpr int kDitherDiffuse = 112;               // dither mode

// Row strides.
inline uint32_t stride8(int32_t width) { return (static_cast<uint32_t>(width) + 3u) & ~3u; }
inline uint32_t stride24(int32_t width) {
  return (static_cast<uint32_t>(width) * 3u + 3u) & ~3u;
}

// ---- Top level (called by the terminal-message code) -----------------------

// Converts the file at `path` (UTF-8) of `kind` (kImageKindBitmap or
// kImageKindJpeg) into out.data (capacity out.size) at out.width x out.height.
// Rescaling needs a wanted size of 1..240 x 1..320 (else 9). On 0, out.length
// is the byte count of the BMP file image at out.data.
int LoadSTermImage(const char* path, int kind, BmpBuffer& out);

// ---- BMP files --------------------------------------------------------------

// The checked fields of a BMP file held in memory.
struct BmpFileInfo {
  uint32_t file_size = 0;     // stored file size (never above the bytes held)
  uint32_t pixel_offset = 0;
  uint32_t info_size = 0;
  int32_t width = 0;
  int32_t stored_height = 0;  // negative: rows are top-down
  int32_t height = 0;         // absolute
  uint16_t bits = 0;          // 8 or 24
  uint32_t stride = 0;
};

// Checks a BMP file image of `n` bytes: "BM", stored size within the bytes,
// uncompressed, 8 or 24 bits, a positive width, a non-zero height and every
// pixel row inside the stored size. 0 and `info` filled, or 12; 9 for a
// 24-bit file wider than 21844 pixels.
int ParseBmpFile(const uint8_t* file, uint32_t n, BmpFileInfo& info);

// Copies an 8-bit file of info.file_size bytes to `out`, rows top-down and the
// stored height negative. 0, or 3 when `capacity` is smaller than the file.
int CopyBmp8(const uint8_t* file, const BmpFileInfo& info, uint8_t* out, uint32_t capacity);

// Reverses the row order of `height` rows in place.
void FlipBmpRows(uint8_t* rows, int bits_per_pixel, int32_t width, int32_t height);

// ---- Rescaling ----------------------------------------------------------------

// Rescales a 24-bit picture to dst.width x dst.height, averaging when
// shrinking and repeating pixels when growing (16.16 fixed-point maps).
// Allocates dst.data with new[] (the caller deletes[] it) and sets dst's
// stride, length and size. 0, or 9 (source of 65536 or more pixels in a
// direction, target outside 1..240 x 1..320) with dst.data null.
int zoom_bmp24(const BmpBuffer& src, BmpBuffer& dst, int mode);

// Rescales an 8-bit picture into dst.data (which must hold stride8(W) x H
// bytes) by sampling. Sets dst's stride and length. 0 or 9 as zoom_bmp24.
int ZoomBmp8(const BmpBuffer& src, BmpBuffer& dst);

// ---- Colour reduction ---------------------------------------------------------

// Median cut over a 32 x 64 x 32 histogram of the 24-bit picture. Writes the
// 1024-byte palette (B, G, R, 0 entries) and returns the number of entries
// found (1..256); the entries beyond them are all zero.
int init_mid_cut(const BmpBuffer& src, uint8_t* palette);

// Maps each pixel of the 24-bit `src` to its nearest entry among the first
// `colours` palette entries (the ones init_mid_cut filled, so cleared
// entries never attract pixels), diffusing the error (mode 112) into src,
// which is changed. Writes 8-bit rows to dst.data; sets dst's width, height,
// stride and length. 0, or 3 when dst.size is below stride x height.
int dither(BmpBuffer& src, BmpBuffer& dst, const uint8_t* palette, int colours, int mode);

// Writes bytes 0..53 of an 8-bit BMP (pixel offset 1078, file size
// pixel_bytes + 1078) and, when `palette` is given, its 1024 palette bytes.
void BuildBmp8Header(uint8_t* out, const uint8_t* palette, uint32_t pixel_bytes, int32_t width,
                     int32_t stored_height);

// ---- JPEG ---------------------------------------------------------------------

// Decodes the JPEG bytes in.data[0 .. in.length) into a top-down 24-bit
// (B, G, R) picture; grayscale files come out with B = G = R. Sets out.data
// (allocated with new[], the caller deletes[] it), width, height, stride,
// length and size. 0, 12 for a file that cannot be decoded (or whose scans
// would cost more than kvcodecs allows), 9 for a picture wider than 21844
// pixels, one whose rows would pass kMaxDecodedJpegBytes, or a progressive
// one of more pixels than kvcodecs lets libjpeg keep whole.
int JpgDecode(const BmpBuffer& in, BmpBuffer& out, int mode);

// Copies up to n bytes from the stream into buf; returns the count moved.
uint32_t MemRead(MemStream& s, uint8_t* buf, uint32_t n);

// ---- Debug bitmaps (tool build, only with KESTRAVON_DEBUG_DIR) ------------------

// The folder named by KESTRAVON_DEBUG_DIR when it exists; empty otherwise
// (and always empty in the scan build).
std::string DebugBitmapDir();
// Writes a 24-bit BMP of the given rows. 0, or 1 when the file cannot be created.
int WriteBmp24(const char* path, uint32_t pixel_bytes, const uint8_t* rows, int32_t width,
               int32_t height);
// Writes `n` bytes (a finished BMP file image). 0, or 1.
int WriteFileBytes(const char* path, const uint8_t* bytes, uint32_t n);

}  // namespace kv::proto
