#include "codecs/jpeg_errors.h"

#include <cstring>

namespace kv::codecs {
namespace {

void error_exit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// Warnings, such as a premature end of data, are not printed.
void output_message(j_common_ptr) {}

}  // namespace

void use_jump_errors(jpeg_decompress_struct& cinfo, JpegErrors& errors) {
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = error_exit;
  errors.pub.output_message = output_message;
}

}  // namespace kv::codecs
