/*
 * Feeds libjpeg from one block of memory held by the caller, read in place with no copy. When
 * libjpeg asks for more, the data is over: the source sets premature and hands it an end-of-image
 * marker, so decoding stops with what it has instead of failing.
 */
#include "codecs/jpeg_source.h"

namespace kv::codecs {
namespace {

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void init_source(j_decompress_ptr) {}

// libjpeg calls this only when the buffer is empty. Every call gives the same two marker bytes, so
// the decode can always end.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegMemorySource*>(cinfo->src);
  src->premature = true;
  src->pub.next_input_byte = kEndOfImage;
  src->pub.bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<JpegMemorySource*>(cinfo->src);
  if (count <= 0) return;
  // A skip past the end is taken as the end of the data; for example, 20 bytes skipped with 10
  // left ends the data.
  if (static_cast<unsigned long>(count) > src->pub.bytes_in_buffer) {
    fill_input_buffer(cinfo);
    return;
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void term_source(j_decompress_ptr) {}

}  // namespace

void use_memory_source(jpeg_decompress_struct& cinfo, JpegMemorySource& source, const uint8_t* data, size_t size) {
  source.pub.init_source = init_source;
  source.pub.fill_input_buffer = fill_input_buffer;
  source.pub.skip_input_data = skip_input_data;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = term_source;
  source.pub.next_input_byte = data;
  source.pub.bytes_in_buffer = size;
  source.premature = false;
  cinfo.src = &source.pub;
}

}  // namespace kv::codecs
