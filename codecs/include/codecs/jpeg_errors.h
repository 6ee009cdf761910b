// libjpeg's standard error manager ends the process on a fatal error; this
// one jumps back to the decoder's setjmp instead, and prints no messages,
// so a corrupt or cut file is an error result.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace kv::codecs {

struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;  // the caller's setjmp(errors.jump) receives every fatal error
};

// Zeroes cinfo and points its error manager at errors; call before
// jpeg_create_decompress and set the jump before any other libjpeg call.
void use_jump_errors(jpeg_decompress_struct& cinfo, JpegErrors& errors);

}  // namespace kv::codecs
