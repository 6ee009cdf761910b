// libjpeg reading a file held in memory. Where the bytes run out before the
// end-of-image marker, the decoder is given that marker so it finishes (the
// rows it did not get come out grey), and the source says the file was cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace kv::codecs {

struct JpegMemorySource {
  jpeg_source_mgr pub;
  bool premature;  // the data ran out before the end-of-image marker
};

// Makes `source` the decompressor's source over data[0, size); after
// jpeg_create_decompress.
void use_memory_source(jpeg_decompress_struct& cinfo, JpegMemorySource& source, const uint8_t* data, size_t size);

}  // namespace kv::codecs
