#include "codecs/jpeg_errors.h"

#include <jerror.h>

#include <cstring>

namespace kv::codecs {
namespace {

void error_exit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// Warnings, such as a premature end of data, are not printed.
void output_message(j_common_ptr) {}

// libjpeg calls this as it goes through the file (for each row of blocks
// while it gathers a file of several scans); input_scan_number counts the
// scans begun.
void check_scans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->input_scan_number > kMaxJpegScans) ERREXIT(cinfo, JERR_BAD_PROGRESSION);
}

}  // namespace

void use_jump_errors(jpeg_decompress_struct& cinfo, JpegErrors& errors) {
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = error_exit;
  errors.pub.output_message = output_message;
}

void limit_scans(jpeg_decompress_struct& cinfo, JpegErrors& errors) {
  errors.progress = jpeg_progress_mgr{};
  errors.progress.progress_monitor = check_scans;
  cinfo.progress = &errors.progress;
}

}  // namespace kv::codecs
