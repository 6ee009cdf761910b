// The generator's two 1-bit drawing pages and the current-page state.
// A page holds rows of 1-bit pixels, bit 7 of a byte leftmost, 1 dark; a row
// is the current width rounded up to 16 pixels. The pages belong to a
// BitmapPages record that its owner (a SheetGenerator) passes in.
#pragma once
#include <cstdint>

namespace kv::sheet {

inline constexpr int kPageBytes = 0xC000;
inline constexpr int kDefaultPageWidth = 384;
inline constexpr int kPageHeightKind0 = 2560;
inline constexpr int kPageHeightKind1 = 336;

// Inclusive clip rectangle.
struct ClipRect {
  int x_min, y_min, x_max, y_max;
};

// Two pages with their taken flags, the current page, its width, height and clip.
struct BitmapPages {
  BitmapPages() = default;
  BitmapPages(const BitmapPages&) = delete;
  BitmapPages& operator=(const BitmapPages&) = delete;

  alignas(16) uint8_t bits[2][kPageBytes]{};
  bool taken[2]{};
  uint8_t* current = nullptr;
  int width = kDefaultPageWidth;
  int height = kPageHeightKind0;
  ClipRect clip{0, 0, kDefaultPageWidth, kPageHeightKind0};
};

// Bytes of one page row for a width in pixels (rounded up to 16 pixels).
int page_stride(int width);
// Rows of that stride the page buffer holds.
int page_row_capacity(int stride);

// The first free page, marked taken (zeroed when clear is non-zero), or null.
uint8_t* acquire_bitmap_page(BitmapPages& pages, int kind, int clear);
// Marks a page free again; any other pointer is ignored.
void release_bitmap_page(BitmapPages& pages, uint8_t* page);
void clear_bitmap_page(BitmapPages& pages, uint8_t* page);
// Acquires a page and makes it current; height 2560 (kind 0), 336 (kind 1), 0 without a page.
uint8_t* select_bitmap_page(BitmapPages& pages, int kind, int clear);
// Gives the page back (the flag is not used); returns the current page.
uint8_t* release_current_page(BitmapPages& pages, uint8_t* page, int flag);
uint8_t* current_page_bits(const BitmapPages& pages);
void clear_current_page(BitmapPages& pages);
void page_size(const BitmapPages& pages, int* width, int* height);

int current_page_width(const BitmapPages& pages);
int current_page_height(const BitmapPages& pages);
void set_page_width(BitmapPages& pages, int width);
// Each value is taken as 16 bits.
void set_clip_rect(BitmapPages& pages, int x_min, int x_max, int y_min, int y_max);
ClipRect current_clip(const BitmapPages& pages);
// Restores the defaults the symbol drawers return to: clip (0, 384, 0, 2560), width 384.
void restore_page_defaults(BitmapPages& pages);

}  // namespace kv::sheet
