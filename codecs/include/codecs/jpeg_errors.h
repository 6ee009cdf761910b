// libjpeg's standard error manager ends the process on a fatal error; this
// one jumps back to the decoder's setjmp instead, and prints no messages,
// so a corrupt or cut file is an error result. It also bounds the scans a
// file may have.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace kv::codecs {

// The most scans a file is decoded through. libjpeg passes over every block
// of the picture for each scan, however little the scan holds: a 10 KB file
// of a thousand empty scans took seconds. Encoders write about ten.
inline constexpr int kMaxJpegScans = 256;

struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;  // the caller's setjmp(errors.jump) receives every fatal error
  jpeg_progress_mgr progress;
};

// Zeroes cinfo and points its error manager at errors; call before
// jpeg_create_decompress and set the jump before any other libjpeg call.
void use_jump_errors(jpeg_decompress_struct& cinfo, JpegErrors& errors);

// After jpeg_create_decompress (which clears it): a file of more scans than
// kMaxJpegScans is a fatal error, met before the first scan past the bound
// is decoded. The readers refuse such a file before libjpeg reads it
// (jpeg_work.h); this keeps the bound should libjpeg find a scan more.
void limit_scans(jpeg_decompress_struct& cinfo, JpegErrors& errors);

}  // namespace kv::codecs
