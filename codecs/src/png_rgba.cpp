#include "codecs/png_rgba.h"

namespace kv::codecs {
namespace {

void error_jump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void no_warning(png_structp, png_const_charp) {}

}  // namespace

png_structp create_png_reader() {
  return png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, error_jump, no_warning);
}

bool read_as_rgba8(png_structp png, png_infop info, bool* alpha) {
  const int colour = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);  // each sample's high byte
  if (depth < 8) png_set_packing(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const int out_colour = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4 ||
      (out_colour != PNG_COLOR_TYPE_RGB && out_colour != PNG_COLOR_TYPE_RGB_ALPHA))
    return false;
  *alpha = out_colour == PNG_COLOR_TYPE_RGB_ALPHA;
  return true;
}

}  // namespace kv::codecs
