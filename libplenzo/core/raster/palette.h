// Colour tables of palettized destinations: reference-counted Palettes, one
// per distinct table in the PaletteList that shares them, each with a
// 16 x 16 x 16 inverse colour map from an RGB colour to a palette index; the
// standard 6 x 6 x 6 table; and the small operations on a PixelBuffer
// descriptor. A list is unguarded: its holder uses it on one thread.
#pragma once
#include <cstdint>

#include "raster/raster_target.h"

namespace kv::raster {

struct ColorTable {
  int32_t count = 0;         // 0 to 256
  uint32_t entries[256]{};   // 0xAARRGGBB, blue in the lowest byte
};

struct Palette {
  Palette* next;  // in the list that shares it
  int32_t refs;
  ColorTable table;
  // Index per cell (red >> 4) << 8 | (green >> 4) << 4 | (blue >> 4).
  uint8_t inverse[4096];
};

// The cell of a colour in the inverse map.
constexpr int palette_cell(int red, int green, int blue) { return (red >> 4) << 8 | (green >> 4) << 4 | (blue >> 4); }

// The palettes shared through share_palette, newest first; the caller holds
// the list, and each record is freed by the release of its last reference.
struct PaletteList {
  Palette* head = nullptr;
};

// The list's palette whose table equals this one (alpha ignored), with a
// reference added; else a new one at the head of the list. Null when memory
// is short.
Palette* share_palette(PaletteList& list, const ColorTable& table);
// A new record outside the list with one reference and its inverse map built
// (a count outside 0..256 is clamped). Null when memory is short.
Palette* create_palette(const ColorTable& table);
// Drops a reference; the last one clears and frees the record, unlinking it
// from the list that shares it. Null is accepted.
void release_palette(Palette* p);  // a record of create_palette
void release_palette(PaletteList& list, Palette* p);
void add_palette_reference(Palette* p);
// 1 when the counts match and every entry matches in blue, green and red.
int palette_tables_equal(const ColorTable& table, const Palette& p);
// 216 entries j * 36 + k * 6 + l with blue L[j], green L[k], red L[l],
// L = 0, 51, ..., 255; alpha bytes are left as they were; count 216.
void standard_palette(ColorTable* table);

// Builds the inverse map of the first n entries. Cells are reached in growing
// cubes around each entry's cell; distances are summed channel differences
// capped at 254, and a later pass replaces a cell only when strictly nearer.
// Cells further than 254 from every entry keep the entry that reached them
// first, so this is not an exact nearest-colour search.
void build_inverse_map(const uint32_t* entries, int n, uint8_t inverse[4096]);

int pixel_buffer_valid(const PixelBuffer& pb);
int lock_pixel_buffer(const PixelBuffer& pb);
// Clears the owner, the bottom-up flag, the x offset and the palette.
void clear_pixel_buffer(PixelBuffer* pb);

}  // namespace kv::raster
