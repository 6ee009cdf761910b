/*
 * Sets up libpng reading that jumps back to the caller on fatal errors, keeps warnings silent,
 * notes when an allocation fails, and turns any PNG into 8-bit RGBA rows.
 */
#include "codecs/png_rgba.h"

#include <cstdlib>

namespace kv::codecs {
namespace {

// Jumps back to the caller's setjmp, so libpng never gets control back after an error.
void error_jump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void no_warning(png_structp, png_const_charp) {}

// The mem pointer is the out_of_memory flag given to create_png_reader; when it is null, a failed
// allocation sets no flag.
png_voidp allocate(png_structp png, png_alloc_size_t size) {
  void* p = std::malloc(size);
  if (!p) {
    if (auto* flag = static_cast<bool*>(png_get_mem_ptr(png))) *flag = true;
  }
  return p;
}

void release(png_structp, png_voidp p) { std::free(p); }

}  // namespace

png_structp create_png_reader(bool* out_of_memory) {
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, error_jump, no_warning, out_of_memory,
                                             allocate, release);
  // A failed create is reported as out of memory.
  if (!png) {
    if (out_of_memory) *out_of_memory = true;
    return nullptr;
  }
  // Text, colour profiles, suggested palettes and the rest stay unread: a
  // chunk of those is only stepped over, a block at a time.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  return png;
}

bool read_as_rgba8(png_structp png, png_infop info, bool* alpha) {
  const int colour = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);  // each sample's high byte
  if (depth < 8) png_set_packing(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // 0xFF is added as the fourth byte only where a row has no alpha. RGB stays RGB in the colour
  // type, though with 4 channels.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const int out_colour = png_get_color_type(png, info);
  // Both colour types pass, since filled RGB keeps its type; the type then tells real alpha from
  // filler.
  if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4 ||
      (out_colour != PNG_COLOR_TYPE_RGB && out_colour != PNG_COLOR_TYPE_RGB_ALPHA))
    return false;
  *alpha = out_colour == PNG_COLOR_TYPE_RGB_ALPHA;
  return true;
}

}  // namespace kv::codecs
