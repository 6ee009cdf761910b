// The two drawing pages and the current-page state of one BitmapPages record.
#include "sheets/bitmap_pages.h"

#include <cstring>

namespace kv::sheet {
namespace {

int page_index(const BitmapPages& pages, const uint8_t* page) {
  for (int i = 0; i < 2; ++i)
    if (page == pages.bits[i]) return i;
  return -1;
}

// Runs before a page is zeroed; it always lets the zeroing go ahead.
bool page_clear_hook(uint8_t*) { return true; }

}  // namespace

int page_stride(int width) {
  if (width < 0) width = 0;
  // Rows are padded to whole 16-bit words: width 100 gives 7 words, 14 bytes.
  return (width + 15) / 16 * 2;
}

// This is how many rows of this stride fit one page; with no stride it is 0, so export treats the
// picture as unreadable.
int page_row_capacity(int stride) { return stride > 0 ? kPageBytes / stride : 0; }

uint8_t* acquire_bitmap_page(BitmapPages& pages, int /*kind*/, int clear) {
  // The first of the two pages not taken is handed out, zeroed when clear is set. When both are
  // taken the result is null.
  for (int i = 0; i < 2; ++i) {
    if (pages.taken[i]) continue;
    pages.taken[i] = true;
    if (clear && page_clear_hook(pages.bits[i])) std::memset(pages.bits[i], 0, kPageBytes);
    return pages.bits[i];
  }
  return nullptr;
}

void release_bitmap_page(BitmapPages& pages, uint8_t* page) {
  const int i = page_index(pages, page);
  // A pointer that is neither page, null included, is ignored.
  if (i < 0) return;
  pages.taken[i] = false;
  // Releasing the current page also leaves no current page, so current_page_bits then gives null.
  if (pages.current == page) pages.current = nullptr;
}

void clear_bitmap_page(BitmapPages& pages, uint8_t* page) {
  if (page_index(pages, page) >= 0) std::memset(page, 0, kPageBytes);
}

uint8_t* select_bitmap_page(BitmapPages& pages, int kind, int clear) {
  uint8_t* page = acquire_bitmap_page(pages, kind, clear);
  pages.current = page;
  // The height follows kind only when a page was taken. If none was taken there is no current page
  // and the height is 0.
  pages.height = !page ? 0 : kind == 0 ? kPageHeightKind0 : kPageHeightKind1;
  return page;
}

uint8_t* release_current_page(BitmapPages& pages, uint8_t* page, int /*flag*/) {
  release_bitmap_page(pages, page);
  // The result is null when the released page was the current one.
  return pages.current;
}

uint8_t* current_page_bits(const BitmapPages& pages) { return pages.current; }

void clear_current_page(BitmapPages& pages) {
  if (pages.current) clear_bitmap_page(pages, pages.current);
}

void page_size(const BitmapPages& pages, int* width, int* height) {
  if (width) *width = pages.width;
  if (height) *height = pages.height;
}

int current_page_width(const BitmapPages& pages) { return pages.width; }
int current_page_height(const BitmapPages& pages) { return pages.height; }

void set_page_width(BitmapPages& pages, int width) { pages.width = static_cast<int16_t>(width); }

void set_clip_rect(BitmapPages& pages, int x_min, int x_max, int y_min, int y_max) {
  // The arguments arrive as x_min, x_max, y_min, y_max but are stored as x_min, y_min, x_max,
  // y_max, each cut to 16 bits.
  pages.clip = {static_cast<int16_t>(x_min), static_cast<int16_t>(y_min), static_cast<int16_t>(x_max),
                static_cast<int16_t>(y_max)};
}

ClipRect current_clip(const BitmapPages& pages) { return pages.clip; }

void restore_page_defaults(BitmapPages& pages) {
  set_clip_rect(pages, 0, kDefaultPageWidth, 0, kPageHeightKind0);
  pages.width = kDefaultPageWidth;
}

}  // namespace kv::sheet
