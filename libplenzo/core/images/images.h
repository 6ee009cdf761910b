// Skin images: BMP, JPEG, PNG, GIF and the library's own 1-bit NVI files
// read into 32-bit pixels; the bitmap registry, which maps bitmap class ids
// to image paths and decodes each image on its first use; and the font
// alias table.
//
// Decoded pixels are 32-bit 0xAARRGGBB (bytes B, G, R, A in memory), rows
// top-down, each row as many bytes as the caller's pitch function gives for
// the width (width x 4 without one); only the first width pixels of a row
// are written. Alpha is 0 for BMP, JPEG, GIF and NVI pixels and 0xFF for PNG
// images without an alpha channel; PNG images with one carry premultiplied
// colour and set the alpha flag.
//
// Readers answer 0, or -1 for a file that cannot be opened or decoded, an
// unknown extension, sides of 0 or over 16384 pixels (or the installed
// context's image_side_limit), or fewer bytes than the pixels need. Paths
// are UTF-16 and open through the shell's file services ('\' becomes '/').
// Window thread only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::raster {
struct Bitmap;
}

namespace kv::ui {

// Bytes a pixel row takes for a width.
using PitchFn = int32_t (*)(int32_t width);
using ImageSizeReader = int32_t (*)(const char16_t* path, int32_t* width, int32_t* height);
using ImagePixelLoader = int32_t (*)(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height,
                                     int32_t* alpha, PitchFn pitch);

enum ImageCodecNumber : int32_t {
  kCodecJpeg = 0,
  kCodecBmp = 1,
  kCodecPng = 2,
  kCodecGif = 3,
  kCodecNvi = 4,
  kCodecNone = 5,
};

struct ImageCodec {
  ImageSizeReader size = nullptr;
  ImagePixelLoader pixels = nullptr;
};

// By the last four characters, all lower or all upper case only (".bmp",
// ".BMP", ...); kCodecNone (and no functions) for anything else.
int32_t select_image_codec(const char16_t* path, ImageCodec* out);
int32_t get_image_size(const char16_t* path, int32_t* width, int32_t* height);
// The pixels are one block from malloc: the caller frees it (free_image_pixels).
int32_t load_image_file(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                        PitchFn pitch);
void free_image_pixels(void* pixels);

int32_t read_bmp_size(const char16_t* path, int32_t* width, int32_t* height);
int32_t read_nvi_size(const char16_t* path, int32_t* width, int32_t* height);
int32_t read_png_size(const char16_t* path, int32_t* width, int32_t* height);
int32_t read_jpeg_size(const char16_t* path, int32_t* width, int32_t* height);
int32_t read_gif_size(const char16_t* path, int32_t* width, int32_t* height);
int32_t read_bmp_pixels(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                        PitchFn pitch);
int32_t read_nvi_pixels(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                        PitchFn pitch);
int32_t read_png_pixels(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                        PitchFn pitch);
int32_t read_jpeg_pixels(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                         PitchFn pitch);
int32_t read_gif_pixels(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, int32_t* alpha,
                        PitchFn pitch);

// The same decoders over bytes in memory (the file readers read through
// them); `codec` is a kCodec number. pixels may be null to read the size only.
int32_t decode_image_bytes(int32_t codec, const uint8_t* data, size_t size, uint8_t** pixels, int32_t* width,
                           int32_t* height, int32_t* alpha, PitchFn pitch);

// The two colours of 1-bit BMP files (0x00RRGGBB), kept in the installed UI
// context: black and white at start, overwritten by each 1-bit file's
// palette (without a context each load starts from black and white).
const uint32_t* bmp_two_colour_palette();
void reset_bmp_two_colour_palette();

// ---------------------------------------------------------------------------
// Bitmap registry: 256 pages of 256 entries, by bits 8-15 and 0-7 of the id.

// Frees every entry and page (the stage's start and end).
void reset_bitmap_registry();
void free_bitmap_registry();
// Registers the path under the id (replacing an entry already there) and
// reads the image's size into the outputs (-1 in both when it cannot be
// read); 0, or -1 for an unreadable size (the entry stays registered).
int32_t register_bitmap_path(int32_t class_id, const char16_t* path, int32_t* width, int32_t* height);
// Nothing when the id's page does not exist; else a new entry as above.
void replace_bitmap_path(int32_t class_id, const char16_t* path, int32_t* width, int32_t* height);
// The page index (bits 8-15) when the page does not exist; the negative
// size result when the size cannot be read; else the new entry's Bitmap,
// decoded at once (0 when decoding fails).
intptr_t replace_and_load_bitmap(int32_t class_id, const char16_t* path, int32_t* width, int32_t* height);
// The id's Bitmap, decoded on the first call (and tried again while that
// fails); null for an id without page or entry.
raster::Bitmap* get_bitmap(int32_t class_id);
// The registered path and size (null / false for none); for the renderer and tests.
const char16_t* bitmap_path(int32_t class_id);
bool bitmap_size(int32_t class_id, int32_t* width, int32_t* height);

// ---------------------------------------------------------------------------
// Font aliases: {"arial", "Arial", "Times New Roman"} -> U+51BC U+6781.

void init_font_aliases();
// 1 and the alias face for an exact match (case included); 0 and an empty
// alias otherwise (also before init_font_aliases).
int32_t find_font_alias(const char16_t* face, const char16_t** alias);
void free_font_aliases();

}  // namespace kv::ui
