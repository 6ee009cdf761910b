// JPEG decoding through libjpeg with a memory source. A file whose scans
// would cost more work or memory than kvcodecs allows is refused before
// libjpeg reads it, and libjpeg's fatal errors jump back here, so a corrupt
// file is an error result, never an exit.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <jerror.h>

#include "codecs/jpeg_errors.h"
#include "codecs/jpeg_work.h"
#include "image_convert.h"

namespace kv::proto {
namespace {

constexpr uint32_t kReadBlock = 4096;

struct MemSource {
  jpeg_source_mgr pub;
  MemStream stream;
  bool started;
  JOCTET buffer[kReadBlock];
};

void init_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<MemSource*>(cinfo->src);
  uint32_t n = MemRead(src->stream, src->buffer, kReadBlock);
  if (n == 0) {
    // A complete file ends with its end-of-image marker before the data
    // runs out; running out means it was cut short.
    if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->started = true;
  return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<MemSource*>(cinfo->src);
  size_t left = static_cast<size_t>(count);
  while (left > src->pub.bytes_in_buffer) {
    left -= src->pub.bytes_in_buffer;
    fill_input_buffer(cinfo);
  }
  src->pub.next_input_byte += left;
  src->pub.bytes_in_buffer -= left;
}

void term_source(j_decompress_ptr) {}

// Decodes to top-down B, G, R rows padded to a multiple of 4 bytes; a
// grayscale file is widened to three equal bytes per pixel. No object with
// a destructor may live in this frame: libjpeg's errors longjmp into it.
int DecodeJpegToBmp(const uint8_t* bytes, uint32_t n, BmpBuffer& out) {
  jpeg_decompress_struct cinfo;
  kv::codecs::JpegErrors err;
  MemSource source;
  uint8_t* volatile pixels = nullptr;

  switch (kv::codecs::jpeg_work(bytes, n)) {
    case kv::codecs::JpegWork::kBounded: break;
    case kv::codecs::JpegWork::kTooLarge: return kImageUnsupported;
    case kv::codecs::JpegWork::kTooMuch: return kImageBadFile;
  }
  kv::codecs::use_jump_errors(cinfo, err);
  err.pub.trace_level = 0;
  err.pub.addon_message_table = nullptr;
  err.pub.first_addon_message = 1000;
  err.pub.last_addon_message = 1018;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    delete[] pixels;
    return kImageBadFile;
  }
  jpeg_create_decompress(&cinfo);
  kv::codecs::limit_scans(cinfo, err);

  source.pub.init_source = init_source;
  source.pub.fill_input_buffer = fill_input_buffer;
  source.pub.skip_input_data = skip_input_data;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = term_source;
  source.pub.next_input_byte = nullptr;
  source.pub.bytes_in_buffer = 0;
  source.stream = MemStream{bytes, 0, n};
  source.started = false;
  cinfo.src = &source.pub;

  jpeg_read_header(&cinfo, TRUE);
  cinfo.dct_method = JDCT_IFAST;
  const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  if (cinfo.image_width > static_cast<JDIMENSION>(kMaxWidth24)) {
    jpeg_destroy_decompress(&cinfo);
    return kImageUnsupported;
  }
  const int32_t width = static_cast<int32_t>(cinfo.image_width);
  const int32_t height = static_cast<int32_t>(cinfo.image_height);
  const uint32_t stride = stride24(width);
  const uint64_t total = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
  if (total > kMaxDecodedJpegBytes) {  // checked before anything is allocated or decoded
    jpeg_destroy_decompress(&cinfo);
    return kImageUnsupported;
  }
  pixels = new (std::nothrow) uint8_t[total];
  if (!pixels) {
    jpeg_destroy_decompress(&cinfo);
    return kImageBadFile;
  }

  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    uint8_t* row = pixels + static_cast<size_t>(stride) * cinfo.output_scanline;
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&cinfo, rows, 1);
    if (gray) {
      for (int32_t x = width - 1; x >= 0; --x) {
        const uint8_t v = row[x];
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      }
    } else {
      for (int32_t x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
    }
    std::memset(row + 3 * static_cast<size_t>(width), 0, stride - 3 * static_cast<size_t>(width));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);

  out.data = pixels;
  out.width = width;
  out.height = height;
  out.stride = stride;
  out.length = out.size = static_cast<uint32_t>(total);
  return kImageOk;
}

}  // namespace

uint32_t MemRead(MemStream& s, uint8_t* buf, uint32_t n) {
  if (s.position >= s.size) return 0;
  n = std::min(n, s.size - s.position);
  std::memcpy(buf, s.base + s.position, n);
  s.position += n;
  return n;
}

int JpgDecode(const BmpBuffer& in, BmpBuffer& out, int /*mode*/) {
  out.data = nullptr;
  return DecodeJpegToBmp(in.data, in.length, out);
}

}  // namespace kv::proto
